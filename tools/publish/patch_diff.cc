#include "patch_diff.h"

#include <divsufsort.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "block_diff.h"
#include "platform/platform.h"
#include "version/patch_container.h"
#include "version/patch_format.h"
#include "version/stdio_file.h"

namespace publish {
namespace {

// The suffix array's positions are 32-bit: the whole-file matcher takes files below 2 GiB;
// larger ones are matched by blocks (block_diff.h).
constexpr int64_t kWholeFileDiffLimit = 0x7fffffff;

// Length of the common prefix of a and b (at most n), eight bytes at a time.
int64_t MatchLength(const uint8_t* a, const uint8_t* b, int64_t n) {
  int64_t i = 0;
  while (i + 8 <= n) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return i + (std::countr_zero(x ^ y) >> 3);
    i += 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The suffix array search of bsdiff: the old position whose suffix shares the longest prefix
// with `target`, found by binary search. The common prefix with both ends of the range is
// tracked, so each comparison starts where the range's suffixes stop agreeing with the target.
// A table of where each two-byte prefix starts in the array replaces the first (and most
// cache-hostile) steps of every search.
class SuffixSearch {
 public:
  SuffixSearch(const uint8_t* old_bytes, int64_t old_size) : old_(old_bytes), size_(old_size) {
    // index_[0] is the empty suffix, which sorts first; the rest is the suffix array.
    buffer_ = platform::AllocateLargeBuffer(sizeof(int32_t) * static_cast<size_t>(old_size + 1));
    index_ = reinterpret_cast<int32_t*>(buffer_.get());
    index_[0] = static_cast<int32_t>(old_size);
    if (old_size > 0) divsufsort(old_bytes, index_ + 1, static_cast<saidx_t>(old_size));
    BuildPrefixTable();
  }

  int64_t Find(const uint8_t* target, int64_t target_size, int64_t* position) const {
    int64_t low = 0, high = size_;
    if (target_size >= 2 && size_ > 0) {
      // Every suffix that shares two bytes with the target lies in [start, end); the neighbours
      // just outside bound the search as the whole array's ends would.
      const size_t prefix = static_cast<size_t>(target[0]) << 8 | target[1];
      low = std::min<int64_t>(prefix_start_[prefix] - 1, size_ - 1);
      high = std::min<int64_t>(prefix_start_[prefix + 1], size_);
      if (high <= low) high = low + 1;
    }
    int64_t low_match = Common(index_[low], target, target_size);
    int64_t high_match = Common(index_[high], target, target_size);
    while (high - low >= 2) {
      const int64_t middle = low + (high - low) / 2;
      const int64_t suffix = index_[middle];
      const int64_t skip = std::min(low_match, high_match);
      const int64_t limit = std::min(size_ - suffix, target_size);
      const int64_t match = skip + MatchLength(old_ + suffix + skip, target + skip, limit - skip);
      // bsdiff's rule: a suffix counts as below the target only when it differs with a
      // smaller byte inside the compared length.
      const bool less = match < limit && old_[suffix + match] < target[match];
      if (less) {
        low = middle;
        low_match = match;
      } else {
        high = middle;
        high_match = match;
      }
    }
    if (low_match > high_match) {
      *position = index_[low];
      return low_match;
    }
    *position = index_[high];
    return high_match;
  }

 private:
  int64_t Common(int64_t suffix, const uint8_t* target, int64_t target_size) const {
    return MatchLength(old_ + suffix, target, std::min(size_ - suffix, target_size));
  }

  // prefix_start_[p] is the array position of the first suffix of two or more bytes that starts
  // with the two bytes p; the suffixes are sorted, so they follow each other by prefix, with
  // the one-byte suffix of the last byte just before its byte's two-byte prefixes.
  void BuildPrefixTable() {
    prefix_start_.assign(65537, 0);
    std::vector<int64_t> count(65536, 0);
    for (int64_t i = 0; i + 1 < size_; ++i)
      ++count[static_cast<size_t>(old_[i]) << 8 | old_[i + 1]];
    int64_t next = 1;  // after the empty suffix
    for (size_t first = 0; first < 256; ++first) {
      if (size_ > 0 && old_[size_ - 1] == first) ++next;
      for (size_t second = 0; second < 256; ++second) {
        prefix_start_[first << 8 | second] = next;
        next += count[first << 8 | second];
      }
    }
    prefix_start_[65536] = next;
  }

  const uint8_t* old_;
  int64_t size_;
  platform::LargeBuffer buffer_;
  int32_t* index_ = nullptr;
  std::vector<int64_t> prefix_start_;
};

}  // namespace

void AppendNumber(std::vector<uint8_t>* out, int64_t value) {
  uint8_t bytes[8];
  version::WritePatchNumber(value, bytes);
  out->insert(out->end(), bytes, bytes + 8);
}

void DiffBytes(std::span<const uint8_t> old_bytes, std::span<const uint8_t> new_bytes,
               PatchBlocks* blocks) {
  const uint8_t* old_data = old_bytes.data();
  const uint8_t* new_data = new_bytes.data();
  const int64_t old_size = static_cast<int64_t>(old_bytes.size());
  const int64_t new_size = static_cast<int64_t>(new_bytes.size());
  SuffixSearch search(old_data, old_size);
  blocks->control.clear();
  blocks->difference.clear();
  blocks->extra.clear();
  blocks->difference.reserve(new_bytes.size());
  blocks->new_length = new_size;

  int64_t scan = 0, length = 0, position = 0;
  int64_t last_scan = 0, last_position = 0, last_offset = 0;
  while (scan < new_size) {
    int64_t old_score = 0;
    int64_t scored = scan += length;
    for (; scan < new_size; ++scan) {
      length = search.Find(new_data + scan, new_size - scan, &position);
      // Bytes of the candidate range that already match at the previous offset.
      for (; scored < scan + length; ++scored) {
        if (scored + last_offset < old_size && old_data[scored + last_offset] == new_data[scored])
          ++old_score;
      }
      if ((length == old_score && length != 0) || length > old_score + 8) break;
      if (scan + last_offset < old_size && old_data[scan + last_offset] == new_data[scan])
        --old_score;
    }
    if (length == old_score && scan != new_size) continue;

    // Extend the previous match forwards and this one backwards while that pays.
    int64_t forward = 0;
    {
      int64_t same = 0, best = 0;
      for (int64_t i = 0; last_scan + i < scan && last_position + i < old_size;) {
        if (old_data[last_position + i] == new_data[last_scan + i]) ++same;
        ++i;
        if (same * 2 - i > best * 2 - forward) {
          best = same;
          forward = i;
        }
      }
    }
    int64_t backward = 0;
    if (scan < new_size) {
      int64_t same = 0, best = 0;
      for (int64_t i = 1; scan >= last_scan + i && position >= i; ++i) {
        if (old_data[position - i] == new_data[scan - i]) ++same;
        if (same * 2 - i > best * 2 - backward) {
          best = same;
          backward = i;
        }
      }
    }
    if (last_scan + forward > scan - backward) {
      const int64_t overlap = (last_scan + forward) - (scan - backward);
      int64_t same = 0, best = 0, split = 0;
      for (int64_t i = 0; i < overlap; ++i) {
        if (new_data[last_scan + forward - overlap + i] ==
            old_data[last_position + forward - overlap + i])
          ++same;
        if (new_data[scan - backward + i] == old_data[position - backward + i]) --same;
        if (same > best) {
          best = same;
          split = i + 1;
        }
      }
      forward += split - overlap;
      backward -= split;
    }

    const size_t difference_at = blocks->difference.size();
    blocks->difference.resize(difference_at + static_cast<size_t>(forward));
    uint8_t* difference = blocks->difference.data() + difference_at;
    for (int64_t i = 0; i < forward; ++i) {
      difference[i] = static_cast<uint8_t>(new_data[last_scan + i] - old_data[last_position + i]);
    }
    const int64_t extra_length = (scan - backward) - (last_scan + forward);
    blocks->extra.insert(blocks->extra.end(), new_data + last_scan + forward,
                         new_data + last_scan + forward + extra_length);
    AppendNumber(&blocks->control, forward);
    AppendNumber(&blocks->control, extra_length);
    AppendNumber(&blocks->control, (position - backward) - (last_position + forward));

    last_scan = scan - backward;
    last_position = position - backward;
    last_offset = position - scan;
  }
}

std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".part" + std::to_string(platform::ProcessId()) + "_" +
         std::to_string(counter.fetch_add(1));
}

bool ReadFileBytes(const std::string& path, FileBytes* bytes, std::string* error) {
  version::StdioFile file = version::OpenStdio(path, "rb");
  const int64_t size = file ? version::StdioSize(file.get()) : -1;
  if (size < 0) {
    *error = "cannot read " + path;
    return false;
  }
  if (size > kWholeFileDiffLimit) {
    *error = path + " is 2 GiB or larger, beyond the whole-file matcher";
    return false;
  }
  bytes->size = static_cast<size_t>(size);
  bytes->data = platform::AllocateLargeBuffer(bytes->size + 1);
  if (!bytes->data) {
    *error = "not enough memory for " + path;
    return false;
  }
  if (std::fread(bytes->data.get(), 1, bytes->size, file.get()) != bytes->size) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool WritePatchBody(uint64_t body_size, const BodyProducer& produce, const std::string& patch_path,
                    int level, std::string* error) {
  if (body_size > version::kPatchMaxBodyLength) {
    *error = "the patch body would exceed 4 GiB";
    return false;
  }
  const std::string temp = TemporaryPathFor(patch_path);
  auto fail = [&](const std::string& text) {
    *error = text;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return false;
  };
  version::StdioFile out = version::CreateStdio(temp);
  if (!out) return fail("cannot create " + temp);
  uint8_t lengths[8] = {};
  if (std::fwrite(lengths, 1, 8, out.get()) != 8) return fail("cannot write " + temp);

  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return fail("bad compression level");
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t stored = 0, taken = 0;
  bool ok = true;
  // Deflates one piece (`flush` Z_FINISH for the end of the body).
  auto deflate_piece = [&](const uint8_t* data, size_t size, int flush) {
    while (ok) {
      const size_t piece = std::min<size_t>(size, 1u << 30);
      stream.next_in = const_cast<uint8_t*>(data);
      stream.avail_in = static_cast<uInt>(piece);
      data += piece;
      size -= piece;
      const int piece_flush = size == 0 ? flush : Z_NO_FLUSH;
      int status;
      do {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = deflate(&stream, piece_flush);
        const size_t produced = buffer.size() - stream.avail_out;
        if (produced && std::fwrite(buffer.data(), 1, produced, out.get()) != produced) ok = false;
        stored += produced;
      } while (ok &&
               (stream.avail_out == 0 || (piece_flush == Z_FINISH && status != Z_STREAM_END)));
      if (size == 0) break;
    }
    return ok;
  };
  const bool produced = produce([&](const uint8_t* data, size_t size) {
    taken += size;
    return deflate_piece(data, size, Z_NO_FLUSH);
  });
  if (produced && ok) deflate_piece(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  if (!produced) return fail(error->empty() ? "cannot read the files to diff" : *error);
  if (!ok) return fail("cannot write " + temp);
  if (taken != body_size) return fail("the patch body came out at the wrong length");
  if (stored > 0xffffffffu) return fail("the compressed patch would exceed 4 GiB");
  const uint32_t fields[2] = {static_cast<uint32_t>(body_size), static_cast<uint32_t>(stored)};
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 4; ++i) lengths[f * 4 + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
  }
  if (!version::StdioSeek(out.get(), 0) || std::fwrite(lengths, 1, 8, out.get()) != 8 ||
      std::fclose(out.release()) != 0) {
    return fail("cannot write " + temp);
  }
  std::error_code ec;
  std::filesystem::rename(temp, patch_path, ec);
  if (ec) return fail("cannot create " + patch_path + ": " + ec.message());
  return true;
}

std::vector<uint8_t> PatchHeaderBytes(int64_t control_length, int64_t difference_length,
                                      int64_t new_length) {
  std::vector<uint8_t> header(version::kPatchMagic, version::kPatchMagic + 8);
  AppendNumber(&header, control_length);
  AppendNumber(&header, difference_length);
  AppendNumber(&header, new_length);
  return header;
}

bool WritePatchFile(const PatchBlocks& blocks, const std::string& patch_path, int level,
                    std::string* error) {
  const std::vector<uint8_t> header =
      PatchHeaderBytes(static_cast<int64_t>(blocks.control.size()),
                       static_cast<int64_t>(blocks.difference.size()), blocks.new_length);
  const uint64_t body_size =
      header.size() + blocks.control.size() + blocks.difference.size() + blocks.extra.size();
  return WritePatchBody(
      body_size,
      [&](const BodySink& emit) {
        for (const std::vector<uint8_t>* part :
             {&header, &blocks.control, &blocks.difference, &blocks.extra}) {
          if (!emit(part->data(), part->size())) return false;
        }
        return true;
      },
      patch_path, level, error);
}

bool DiffFiles(const std::string& old_path, const std::string& new_path,
               const std::string& patch_path, int level, std::string* error, bool* too_large) {
  if (too_large) *too_large = false;
  std::error_code old_error, new_error;
  const uintmax_t old_size = std::filesystem::file_size(old_path, old_error);
  const uintmax_t new_size = std::filesystem::file_size(new_path, new_error);
  if (old_error || new_error) {
    *error = "cannot read " + (old_error ? old_path : new_path);
    return false;
  }
  // Every new byte is in the body once: a new file this large cannot be patched.
  if (new_size > version::kPatchMaxBodyLength - version::kPatchHeaderSize) {
    if (too_large) *too_large = true;
    *error = new_path + " is 4 GiB or larger, beyond what a patch can hold";
    return false;
  }
  if (old_size > static_cast<uintmax_t>(kWholeFileDiffLimit) ||
      new_size > static_cast<uintmax_t>(kWholeFileDiffLimit)) {
    return DiffFilesByBlocks(old_path, new_path, patch_path, level, error, too_large);
  }
  FileBytes old_bytes, new_bytes;
  if (!ReadFileBytes(old_path, &old_bytes, error) || !ReadFileBytes(new_path, &new_bytes, error))
    return false;
  PatchBlocks blocks;
  DiffBytes(old_bytes.span(), new_bytes.span(), &blocks);
  return WritePatchFile(blocks, patch_path, level, error);
}

}  // namespace publish
