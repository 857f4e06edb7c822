/*
 * Reads patch containers, which hold an 8-byte header of two little-endian 32-bit lengths (the
 * declared inflated size, then the stored size) followed by a zlib stream. ReadContainer inflates
 * the whole body into one large buffer and reads its input through StoredSource, either from a
 * stdio file or from memory. StreamedBody instead inflates on demand from a platform file for
 * callers that read the body front to back, and Finish then checks the stream's end.
 * MakePatchContainer writes the same layout with zlib's compress2.
 */
#include "version/patch_container.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "version/patch_format.h"
#include "version/stdio_file.h"

namespace version {
namespace {

// Deflate cannot expand data by more than about 1032:1; a larger U is a lie.
constexpr uint64_t kMaxInflateRatio = 1040;
// Feeding size for the piecewise zlib path: the stored stream is read 1 MiB at a time.
constexpr size_t kInputPiece = 1 << 20;
// Stored streams up to this size are held whole and inflated in one call.
constexpr uint32_t kWholePayloadLimit = 32u << 20;

// Example: bytes 10 00 00 00 give 16.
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
  explicit FileSource(std::FILE* file) : file_(file) {}
  size_t Read(uint64_t offset, uint8_t* out, size_t size) override {
    // A failed seek reads nothing, and callers count that as a short read.
    if (!StdioSeek(file_, static_cast<int64_t>(offset))) return 0;
    return std::fread(out, 1, size, file_);
  }

 private:
  std::FILE* file_;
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

// kTooSmall means the output filled before the stream ended, which leads to a retry with a larger
// buffer. kShortPayload means not all stored bytes could be read.
enum class InflateResult { kOk, kTooSmall, kFailed, kShortPayload };

// One call over the whole stored stream (read into memory first).
InflateResult InflateWhole(StoredSource& source, uint32_t stored, uint8_t* out, size_t capacity,
                           size_t* produced) {
  // At least one byte is allocated so that a stored length of 0 still has a buffer, and the
  // nothrow form turns an allocation failure into kFailed.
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
  // Example: stored 40 MiB gives 1 MiB pieces, and stored 500 gives a 500-byte piece.
  std::vector<uint8_t> piece(std::min<size_t>(kInputPiece, std::max<uint32_t>(stored, 1)));
  uint64_t offset = 0;
  size_t written = 0;
  InflateResult result = InflateResult::kFailed;
  for (;;) {
    // Input is refilled only after the previous piece was fully consumed and while stored bytes
    // remain.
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
    // zlib's avail_out is a uInt, so each call gets at most 1 GiB and the loop carries on from
    // `written`.
    size_t room = std::min<size_t>(capacity - written, 1u << 30);
    stream.next_out = out + written;
    stream.avail_out = static_cast<uInt>(room);
    int status = inflate(&stream, Z_NO_FLUSH);
    written += room - stream.avail_out;
    if (status == Z_STREAM_END) {
      result = InflateResult::kOk;
      break;
    }
    // Any other zlib error leaves `result` at kFailed.
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    // The capacity is full but the stream has not ended, so the caller may retry larger.
    if (written == capacity) {
      result = InflateResult::kTooSmall;
      break;
    }
    // No progress possible: the stored bytes ended inside the stream.
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && offset == stored) break;
  }
  // The stream is ended on every path after a successful init, and `produced` is reported even on
  // failure.
  inflateEnd(&stream);
  *produced = written;
  return result;
}

// The two length fields of a container of `available` bytes, checked against each other and
// against the bytes there.
int ReadLengths(StoredSource& header_source, uint64_t available, uint32_t* declared,
                uint32_t* stored) {
  uint8_t field[4];
  // A short read counts as a short container when fewer than 4 bytes exist, and as a read failure
  // otherwise.
  if (header_source.Read(0, field, 4) != 4) {
    return available < 4 ? kContainerShortLength : kContainerReadLengthFailed;
  }
  *declared = ReadLe32(field);
  if (header_source.Read(4, field, 4) != 4) {
    return available < 8 ? kContainerShortStored : kContainerReadStoredFailed;
  }
  *stored = ReadLe32(field);
  // Example: with available 100 and stored 93, only 92 payload bytes follow the header, so the
  // container is short.
  if (available - 8 < *stored) return kContainerShortPayload;
  // Example: stored 10 allows a declared length up to (10 + 64) * 1040 = 76960. The 64 leaves room
  // for very small streams.
  if (*declared > (uint64_t{*stored} + 64) * kMaxInflateRatio) return kContainerBadLength;
  return kContainerOk;
}

// The longest stream a declared length admits: U + 1000, or 2 * U on the second try.
uint64_t MaxInflatedLength(uint64_t declared) {
  // Example: declared 100 gives max(1100, 200) = 1100, and declared 4000 gives 8000.
  return std::max(declared + 1000, declared * 2);
}

int ReadContainer(StoredSource& header_source, uint64_t available, PatchBody* body) {
  uint32_t declared = 0, stored = 0;
  const int lengths = ReadLengths(header_source, available, &declared, &stored);
  if (lengths != kContainerOk) return lengths;
  // Shifts offsets past the 8-byte header, so the inflaters see the payload starting at 0.
  struct Shifted : StoredSource {
    StoredSource& inner;
    explicit Shifted(StoredSource& s) : inner(s) {}
    size_t Read(uint64_t offset, uint8_t* out, size_t size) override {
      return inner.Read(offset + 8, out, size);
    }
  } payload(header_source);
  // Example: declared 4000 tries a capacity of 5000 and then 8000.
  for (uint64_t capacity : {uint64_t{declared} + 1000, uint64_t{declared} * 2}) {
    platform::LargeBuffer buffer = platform::AllocateLargeBuffer(capacity ? capacity : 1);
    if (!buffer) return kContainerInflateFailed;
    size_t produced = 0;
    // Payloads up to 32 MiB go through libdeflate in one call, and larger ones are fed piecewise
    // through zlib.
    InflateResult result = stored <= kWholePayloadLimit
                               ? InflateWhole(payload, stored, buffer.get(), capacity, &produced)
                               : InflateInto(payload, stored, buffer.get(), capacity, &produced);
    // After both capacities fall short, the loop ends in kContainerInflateFailed.
    if (result == InflateResult::kTooSmall) continue;
    if (result == InflateResult::kShortPayload) return kContainerShortPayload;
    if (result != InflateResult::kOk) return kContainerInflateFailed;
    // Output longer than the declared length is accepted, but the body's size stays the declared
    // length.
    if (produced < declared) return kContainerBadLength;
    body->data = std::move(buffer);
    body->size = declared;
    return kContainerOk;
  }
  return kContainerInflateFailed;
}

}  // namespace

int ReadPatchContainer(std::FILE* file, PatchBody* body) {
  const int64_t end = StdioSize(file);
  // A negative size means the stdio size query failed, which is reported as a failed length read.
  if (end < 0) return kContainerReadLengthFailed;
  FileSource source(file);
  return ReadContainer(source, static_cast<uint64_t>(end), body);
}

int ParsePatchContainer(std::string_view bytes, PatchBody* body) {
  MemorySource source(bytes);
  return ReadContainer(source, bytes.size(), body);
}

bool MakePatchContainer(std::string_view body, int level, std::string* container) {
  if (body.size() > kPatchMaxBodyLength) return false;
  // compressBound is the worst-case compressed size, so the buffer fits header plus output, and it
  // is trimmed after compression.
  uLongf bound = compressBound(static_cast<uLong>(body.size()));
  container->resize(8 + bound);
  uint8_t* out = reinterpret_cast<uint8_t*>(container->data());
  int status = compress2(out + 8, &bound, reinterpret_cast<const Bytef*>(body.data()),
                         static_cast<uLong>(body.size()), level);
  // A stored length above 32 bits could not be written into the header field.
  if (status != Z_OK || bound > 0xffffffffu) return false;
  uint32_t fields[2] = {static_cast<uint32_t>(body.size()), static_cast<uint32_t>(bound)};
  for (int f = 0; f < 2; ++f) {
    // Little-endian: the declared length goes in bytes 0–3 and the stored length in bytes 4–7.
    for (int i = 0; i < 4; ++i) out[f * 4 + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
  }
  container->resize(8 + bound);
  return true;
}

// ---- StreamedBody ------------------------------------------------------------------------

namespace {
// Input piece size for StreamedBody's reads of the stored stream.
constexpr size_t kStreamInputPiece = 256 * 1024;

class PlatformFileSource : public StoredSource {
 public:
  explicit PlatformFileSource(platform::File& file) : file_(file) {}
  size_t Read(uint64_t offset, uint8_t* out, size_t size) override {
    const int64_t got =
        file_.ReadAt(static_cast<int64_t>(offset), reinterpret_cast<char*>(out), size);
    // A failed platform read becomes 0 bytes, which callers treat as a short read.
    return got < 0 ? 0 : static_cast<size_t>(got);
  }

 private:
  platform::File& file_;
};
}  // namespace

// Owns the zlib stream, and `initialised` keeps inflateEnd from running on a stream whose init
// failed.
struct StreamedBody::Inflater {
  z_stream stream{};
  bool initialised = false;
  ~Inflater() {
    if (initialised) inflateEnd(&stream);
  }
};

StreamedBody::StreamedBody() = default;
StreamedBody::~StreamedBody() = default;

int StreamedBody::Open(const std::string& path) {
  // failed_ is set first, so every early return leaves the body refusing Read and Finish.
  failed_ = true;
  if (!file_.OpenRead(path, nullptr)) return kContainerReadLengthFailed;
  std::error_code ec;
  // The available byte count comes from the path's size, which ReadLengths checks the header
  // against.
  const uintmax_t available = std::filesystem::file_size(path, ec);
  if (ec) return kContainerReadLengthFailed;
  PlatformFileSource source(file_);
  uint32_t declared = 0, stored = 0;
  const int lengths = ReadLengths(source, available, &declared, &stored);
  if (lengths != kContainerOk) return lengths;
  inflater_ = std::make_unique<Inflater>();
  if (inflateInit(&inflater_->stream) != Z_OK) return kContainerInflateFailed;
  inflater_->initialised = true;
  // Example: stored 1 MiB gives a 256 KiB piece, and stored 100 gives a 100-byte piece.
  input_.resize(std::min<size_t>(kStreamInputPiece, std::max<size_t>(stored, 1)));
  declared_ = declared;
  stored_ = stored;
  consumed_ = 0;
  produced_ = 0;
  ended_ = false;
  failed_ = false;
  return kContainerOk;
}

size_t StreamedBody::Inflate(uint8_t* out, size_t count) {
  z_stream& stream = inflater_->stream;
  size_t written = 0;
  while (written < count && !ended_ && !failed_) {
    if (stream.avail_in == 0 && consumed_ < stored_) {
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(input_.size(), stored_ - consumed_));
      // The stored stream begins after the 8-byte header, so file offsets are shifted by 8.
      if (file_.ReadAt(static_cast<int64_t>(8 + consumed_), reinterpret_cast<char*>(input_.data()),
                       want) != static_cast<int64_t>(want)) {
        failed_ = true;
        break;
      }
      consumed_ += want;
      stream.next_in = input_.data();
      stream.avail_in = static_cast<uInt>(want);
    }
    const size_t room = std::min<size_t>(count - written, 1u << 30);
    stream.next_out = out + written;
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    written += room - stream.avail_out;
    // Once the stream has ended, no more bytes come, and a Read asking for more fails.
    if (status == Z_STREAM_END) {
      ended_ = true;
    } else if ((status != Z_OK && status != Z_BUF_ERROR) ||
               (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed_ == stored_)) {
      // A damaged stream, or the stored bytes ended inside it.
      failed_ = true;
    }
  }
  return written;
}

bool StreamedBody::Read(uint8_t* out, size_t count) {
  // Reads never go past the declared length. Example: declared 100, produced 90 and count 20 is
  // refused. produced_ never exceeds declared_, so the subtraction cannot wrap.
  if (failed_ || count > declared_ - produced_) return false;
  // A short inflate marks the body failed, so every later Read and Finish fails.
  if (Inflate(out, count) != count) {
    failed_ = true;
    return false;
  }
  produced_ += count;
  return true;
}

bool StreamedBody::SkipTo(uint64_t offset, uint8_t* scratch, size_t scratch_size) {
  // Skipping only moves forward: the unwanted bytes are inflated into `scratch`, at most
  // scratch_size at a time.
  if (offset < produced_) return false;
  while (produced_ < offset) {
    if (!Read(scratch, static_cast<size_t>(std::min<uint64_t>(offset - produced_, scratch_size))))
      return false;
  }
  return true;
}

// Drains what is left of the stream into `scratch`, so zlib reaches the stream end and checks its
// trailer there.
bool StreamedBody::Finish(uint8_t* scratch, size_t scratch_size) {
  if (failed_) return false;
  const uint64_t limit = MaxInflatedLength(declared_);
  uint64_t total = produced_;
  while (!ended_ && !failed_ && total <= limit) total += Inflate(scratch, scratch_size);
  // Success needs a clean stream end with a total between the declared length and the limit.
  return ended_ && !failed_ && total >= declared_ && total <= limit;
}

}  // namespace version
