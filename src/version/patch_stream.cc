#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "version/patch_apply.h"
#include "version/patch_container.h"
#include "version/patch_format.h"
#include "version/stdio_file.h"

namespace version {
namespace {

std::atomic<bool> g_patch_cancel{false};

struct Cursor {
  const uint8_t* data;
  int64_t position;
  int64_t end;
};

// Writes `count` bytes at the current end of the new file, taken from `block` and, when `old`
// is given, plus the old bytes from `old_position` (only those inside the old file count).
// Block bytes go to the file straight from the body; where old bytes are added, the old bytes
// are read into `old_work` and the block bytes added onto them there, so each output byte is
// touched once. False when the block runs out, a read or write comes up short, or the cancel
// flag is seen between full chunks.
bool WritePart(std::FILE* out, Cursor* block, int64_t count, std::FILE* old, int64_t old_position,
               int64_t old_length, uint8_t* old_work) {
  if (block->end - block->position < count) return false;
  int64_t done = 0;
  while (done < count) {
    const int64_t chunk = std::min<int64_t>(count - done, kPatchWorkBuffer);
    const uint8_t* source = block->data + block->position;
    block->position += chunk;
    const uint8_t* output = source;
    if (old) {
      const int64_t from = old_position + done;
      const int64_t first = std::clamp<int64_t>(-from, 0, chunk);
      const int64_t last = std::clamp<int64_t>(old_length - from, 0, chunk);
      if (last > first) {
        const size_t size = static_cast<size_t>(last - first);
        if (std::fseek(old, static_cast<long>(from + first), SEEK_SET) != 0 ||
            std::fread(old_work + first, 1, size, old) != size) {
          return false;
        }
        AddBytes(old_work + first, source + first, size);
        std::memcpy(old_work, source, static_cast<size_t>(first));
        std::memcpy(old_work + last, source + last, static_cast<size_t>(chunk - last));
        output = old_work;
      }
    }
    if (std::fwrite(output, 1, static_cast<size_t>(chunk), out) != static_cast<size_t>(chunk)) {
      return false;
    }
    done += chunk;
    if (done < count && g_patch_cancel.load(std::memory_order_relaxed)) return false;
  }
  return true;
}

}  // namespace

void SetPatchCancel(bool cancel) {
  g_patch_cancel.store(cancel);
}
bool PatchCancelRequested() {
  return g_patch_cancel.load();
}

int ApplyPatchStreaming(const std::string& old_path, const std::string& new_path,
                        const std::string& patch_path, int* detail) {
  PatchBody body;
  {
    errno = 0;
    StdioFile patch = OpenStdio(patch_path, "rb");
    if (!patch) {
      *detail = errno;
      return kPatchOpenFailed;
    }
    if (ReadPatchContainer(patch.get(), &body) != kContainerOk) return kPatchOpenFailed;
  }
  PatchHeader header;
  if (ReadPatchHeader(body.data.get(), body.size, &header) != HeaderCheck::kOk) {
    return kPatchBadHeader;
  }
  StdioFile old = OpenStdio(old_path, "rb");
  if (!old) return kPatchOldOpenFailed;
  const long long old_length = StdioSize(old.get());
  if (old_length < 0) return kPatchOldOpenFailed;
  // Truncating the new file must never destroy the old one it is built from.
  std::error_code ec;
  if (std::filesystem::equivalent(old_path, new_path, ec)) return kPatchNewCreateFailed;
  StdioFile out = CreateStdio(new_path);
  if (!out) return kPatchNewCreateFailed;
  *detail = 0;
  // Triples are often small: larger stream buffers keep the old-file seeks inside the buffer.
  std::setvbuf(old.get(), nullptr, _IOFBF, 1 << 18);
  std::setvbuf(out.get(), nullptr, _IOFBF, 1 << 18);

  const int64_t body_length = static_cast<int64_t>(body.size);
  if (body_length < 32) return kPatchTooShort;
  const int64_t difference_start = 32 + header.control_length;
  const int64_t extra_start = difference_start + header.difference_length;
  if (difference_start > body_length) return kPatchControlPastBody;
  if (extra_start > body_length) return kPatchDifferencePastBody;
  // Both buffers are taken as the memory budget promises; the first stays a reserve (block
  // bytes are written straight from the body) and costs no memory until touched.
  platform::LargeBuffer work = platform::AllocateLargeBuffer(kPatchWorkBuffer);
  if (!work) return kPatchFirstBufferFailed;
  platform::LargeBuffer old_work = platform::AllocateLargeBuffer(kPatchWorkBuffer);
  if (!old_work) return kPatchSecondBufferFailed;

  const uint8_t* data = body.data.get();
  int64_t control = 32;
  Cursor difference{data, difference_start, extra_start};
  Cursor extra{data, extra_start, body_length};
  const int64_t new_length = header.new_length;
  int64_t new_position = 0, old_position = 0;
  while (new_position < new_length) {
    if (difference_start - control < 24) {
      *detail = kDetailControlTruncated;
      break;
    }
    const int64_t x = ReadPatchNumber(data + control);
    const int64_t y = ReadPatchNumber(data + control + 8);
    const int64_t z = ReadPatchNumber(data + control + 16);
    control += 24;
    if (x < 0 || y < 0 || new_position + x > new_length) {
      *detail = kDetailBadDifferenceLength;
      break;
    }
    if (!WritePart(out.get(), &difference, x, old.get(), old_position, old_length,
                   old_work.get())) {
      *detail = kDetailDifferenceFailed;
      break;
    }
    if (new_position + x + y > new_length) {
      *detail = kDetailExtraPastEnd;
      break;
    }
    if (!WritePart(out.get(), &extra, y, nullptr, 0, 0, nullptr)) {
      *detail = kDetailExtraFailed;
      break;
    }
    new_position += x + y;
    if (g_patch_cancel.load(std::memory_order_relaxed)) {
      *detail = kDetailCancelled;
      break;
    }
    old_position += x + z;
  }
  if (*detail >= 0 && std::fflush(out.get()) != 0) *detail = kDetailExtraFailed;
  return *detail < 0 ? kPatchStopped : kPatchOk;
}

}  // namespace version
