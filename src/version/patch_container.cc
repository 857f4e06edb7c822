#include "version/patch_container.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "version/patch_format.h"

namespace version {
namespace {

// Deflate cannot expand data by more than about 1032:1; a larger U is a lie.
constexpr uint64_t kMaxInflateRatio = 1040;
constexpr size_t kInputPiece = 1 << 20;
// Stored streams up to this size are held whole and inflated in one call.
constexpr uint32_t kWholePayloadLimit = 32u << 20;

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Where the stored bytes come from: a file (read piece by piece) or memory.
class StoredSource {
 public:
  virtual ~StoredSource() = default;
  // Reads up to `size` bytes at `offset` of the stored payload; the count read.
  virtual size_t Read(uint64_t offset, uint8_t* out, size_t size) = 0;
};

class FileSource : public StoredSource {
 public:
  FileSource(std::FILE* file, long base) : file_(file), base_(base) {}
  size_t Read(uint64_t offset, uint8_t* out, size_t size) override {
    if (std::fseek(file_, base_ + static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(out, 1, size, file_);
  }

 private:
  std::FILE* file_;
  long base_;
};

class MemorySource : public StoredSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  size_t Read(uint64_t offset, uint8_t* out, size_t size) override {
    if (offset >= bytes_.size()) return 0;
    size_t n = std::min<size_t>(size, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string_view bytes_;
};

enum class InflateResult { kOk, kTooSmall, kFailed, kShortPayload };

// One call over the whole stored stream (read into memory first).
InflateResult InflateWhole(StoredSource& source, uint32_t stored, uint8_t* out, size_t capacity,
                           size_t* produced) {
  std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[stored ? stored : 1]);
  if (!input) return InflateResult::kFailed;
  if (source.Read(0, input.get(), stored) != stored) return InflateResult::kShortPayload;
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!inflater) return InflateResult::kFailed;
  size_t consumed = 0;
  // Bytes after the end of the stream are ignored, as a one-shot zlib inflate does.
  switch (libdeflate_zlib_decompress_ex(inflater.get(), input.get(), stored, out, capacity,
                                        &consumed, produced)) {
    case LIBDEFLATE_SUCCESS:
      return InflateResult::kOk;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return InflateResult::kTooSmall;
    default:
      return InflateResult::kFailed;
  }
}

// One-shot inflation of `stored` bytes into `capacity` bytes, fed piece by piece.
InflateResult InflateInto(StoredSource& source, uint32_t stored, uint8_t* out, size_t capacity,
                          size_t* produced) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return InflateResult::kFailed;
  std::vector<uint8_t> piece(std::min<size_t>(kInputPiece, std::max<uint32_t>(stored, 1)));
  uint64_t offset = 0;
  size_t written = 0;
  InflateResult result = InflateResult::kFailed;
  for (;;) {
    if (stream.avail_in == 0 && offset < stored) {
      size_t want = std::min<uint64_t>(piece.size(), stored - offset);
      size_t got = source.Read(offset, piece.data(), want);
      if (got != want) {
        result = InflateResult::kShortPayload;
        break;
      }
      offset += got;
      stream.next_in = piece.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    size_t room = std::min<size_t>(capacity - written, 1u << 30);
    stream.next_out = out + written;
    stream.avail_out = static_cast<uInt>(room);
    int status = inflate(&stream, Z_NO_FLUSH);
    written += room - stream.avail_out;
    if (status == Z_STREAM_END) {
      result = InflateResult::kOk;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    if (written == capacity) {
      result = InflateResult::kTooSmall;
      break;
    }
    // No progress possible: the stored bytes ended inside the stream.
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && offset == stored) break;
  }
  inflateEnd(&stream);
  *produced = written;
  return result;
}

int ReadContainer(StoredSource& header_source, uint64_t available, PatchBody* body) {
  uint8_t field[4];
  if (header_source.Read(0, field, 4) != 4) {
    return available < 4 ? kContainerShortLength : kContainerReadLengthFailed;
  }
  uint32_t declared = ReadLe32(field);
  if (header_source.Read(4, field, 4) != 4) {
    return available < 8 ? kContainerShortStored : kContainerReadStoredFailed;
  }
  uint32_t stored = ReadLe32(field);
  if (available - 8 < stored) return kContainerShortPayload;
  if (declared > kPatchMaxLength || declared > (uint64_t{stored} + 64) * kMaxInflateRatio) {
    return kContainerBadLength;
  }
  struct Shifted : StoredSource {
    StoredSource& inner;
    explicit Shifted(StoredSource& s) : inner(s) {}
    size_t Read(uint64_t offset, uint8_t* out, size_t size) override {
      return inner.Read(offset + 8, out, size);
    }
  } payload(header_source);
  for (uint64_t capacity : {uint64_t{declared} + 1000, uint64_t{declared} * 2}) {
    platform::LargeBuffer buffer = platform::AllocateLargeBuffer(capacity ? capacity : 1);
    if (!buffer) return kContainerInflateFailed;
    size_t produced = 0;
    InflateResult result = stored <= kWholePayloadLimit
                               ? InflateWhole(payload, stored, buffer.get(), capacity, &produced)
                               : InflateInto(payload, stored, buffer.get(), capacity, &produced);
    if (result == InflateResult::kTooSmall) continue;
    if (result == InflateResult::kShortPayload) return kContainerShortPayload;
    if (result != InflateResult::kOk) return kContainerInflateFailed;
    if (produced < declared) return kContainerBadLength;
    body->data = std::move(buffer);
    body->size = declared;
    return kContainerOk;
  }
  return kContainerInflateFailed;
}

}  // namespace

int ReadPatchContainer(std::FILE* file, PatchBody* body) {
  if (std::fseek(file, 0, SEEK_END) != 0) return kContainerReadLengthFailed;
  long end = std::ftell(file);
  if (end < 0) return kContainerReadLengthFailed;
  FileSource source(file, 0);
  return ReadContainer(source, static_cast<uint64_t>(end), body);
}

int ParsePatchContainer(std::string_view bytes, PatchBody* body) {
  MemorySource source(bytes);
  return ReadContainer(source, bytes.size(), body);
}

bool MakePatchContainer(std::string_view body, int level, std::string* container) {
  if (body.size() > static_cast<size_t>(kPatchMaxLength)) return false;
  uLongf bound = compressBound(static_cast<uLong>(body.size()));
  container->resize(8 + bound);
  uint8_t* out = reinterpret_cast<uint8_t*>(container->data());
  int status = compress2(out + 8, &bound, reinterpret_cast<const Bytef*>(body.data()),
                         static_cast<uLong>(body.size()), level);
  if (status != Z_OK || bound > 0xffffffffu) return false;
  uint32_t fields[2] = {static_cast<uint32_t>(body.size()), static_cast<uint32_t>(bound)};
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 4; ++i) out[f * 4 + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
  }
  container->resize(8 + bound);
  return true;
}

}  // namespace version
