/*
 * Applies a patch body held in memory to the old bytes, writing exactly new_length bytes into
 * new_bytes; returns 0, or -1 with a diagnostic in `message`. After the header checks it moves
 * three cursors through the body: control triples from offset 32, the difference block and the
 * extra block, each bounded by the start of the block after it. Each triple copies x difference
 * bytes and adds the old bytes that overlap them, copies y extra bytes, then moves the old
 * position by x + z.
 */
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "version/patch_apply.h"
#include "version/patch_format.h"

namespace version {

int ApplyPatchBody(const uint8_t* old_bytes, int64_t old_length, uint8_t* new_bytes,
                   int64_t new_length, const uint8_t* body, int64_t body_length,
                   std::string* message) {
  auto fail = [message](std::string text) {
    *message = std::move(text);
    return -1;
  };
  PatchHeader header;
  // A negative body length is read as zero bytes, so it reports kTooShort.
  switch (ReadPatchHeader(body, body_length < 0 ? 0 : static_cast<size_t>(body_length), &header)) {
    case HeaderCheck::kTooShort:
      return fail("fread(patchfile)");
    case HeaderCheck::kCorrupt:
      return fail("Corrupt patch\n");
    case HeaderCheck::kOk:
      break;
  }
  if (header.new_length != new_length) return fail("Corrupt param of newsize\n");
  // Lengths are up to 2^63 - 1: compared by what is left, never by sums that could overflow.
  if (header.control_length > body_length - 32) {
    return fail(base::StringPrintf("fseeko(%s, %llu)", "patchfile",
                                   32ull + static_cast<unsigned long long>(header.control_length)));
  }
  const int64_t difference_start = 32 + header.control_length;
  if (header.difference_length > body_length - difference_start) {
    return fail(base::StringPrintf("fseeko(%s, %llu)", "patchfile",
                                   static_cast<unsigned long long>(difference_start) +
                                       static_cast<unsigned long long>(header.difference_length)));
  }
  const int64_t extra_start = difference_start + header.difference_length;

  int64_t control = 32, difference = difference_start, extra = extra_start;
  int64_t new_position = 0, old_position = 0;
  while (new_position < new_length) {
    // Fewer than 24 control bytes left before the difference block means the triples ran out
    // before the new file was complete.
    if (difference_start - control < 24) return fail("Corrupt patch\n");
    const int64_t x = ReadPatchNumber(body + control);
    const int64_t y = ReadPatchNumber(body + control + 8);
    const int64_t z = ReadPatchNumber(body + control + 16);
    control += 24;
    if (x < 0 || y < 0 || x > new_length - new_position) return fail("Corrupt patch\n");
    if (extra_start - difference < x) return fail("Corrupt patch\n");
    std::memcpy(new_bytes + new_position, body + difference, static_cast<size_t>(x));
    difference += x;
    // Only the part of [old_position, old_position + x) inside the old bytes is added.
    const int64_t first = std::clamp<int64_t>(-old_position, 0, x);
    const int64_t last = std::clamp<int64_t>(old_length - old_position, 0, x);
    if (last > first) {
      AddBytes(new_bytes + new_position + first, old_bytes + old_position + first,
               static_cast<size_t>(last - first));
    }
    new_position += x;
    // new_position already includes x here, so y is bounded by what is left after the difference
    // part.
    if (y > new_length - new_position) return fail("Corrupt patch\n");
    if (body_length - extra < y) return fail("Corrupt patch\n");
    std::memcpy(new_bytes + new_position, body + extra, static_cast<size_t>(y));
    extra += y;
    new_position += y;
    // The move comes last because z is relative to the old position after the x bytes were
    // consumed.
    if (!MoveOldPosition(&old_position, x, z)) return fail("Corrupt patch\n");
  }
  // Any control, difference or extra bytes left over once new_length is reached are ignored.
  return 0;
}

}  // namespace version
