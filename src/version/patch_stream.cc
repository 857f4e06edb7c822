#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>

#include "version/patch_apply.h"
#include "version/patch_container.h"
#include "version/patch_format.h"
#include "version/stdio_file.h"

namespace version {
namespace {

std::atomic<bool> g_patch_cancel{false};

// One block of the body [start, end), handed out in pieces: from the body in memory, or from a
// reader of the container that inflates up to the block's start on first use and then into
// `buffer` (`capacity` bytes).
class BlockSource {
 public:
  BlockSource(const uint8_t* body, int64_t start, int64_t end)
      : body_(body), position_(start), end_(end) {}
  BlockSource(StreamedBody* stream, int64_t start, int64_t end, uint8_t* buffer, size_t capacity)
      : stream_(stream), buffer_(buffer), capacity_(capacity), position_(start), end_(end) {}

  // The next `count` bytes (at most the capacity of a streamed source); null when the block
  // ends first or its stream fails.
  const uint8_t* Take(int64_t count) {
    if (count < 0 || end_ - position_ < count) return nullptr;
    const int64_t at = position_;
    position_ += count;
    if (body_) return body_ + at;
    if (static_cast<size_t>(count) > capacity_ ||
        !stream_->SkipTo(static_cast<uint64_t>(at), buffer_, capacity_) ||
        !stream_->Read(buffer_, static_cast<size_t>(count))) {
      return nullptr;
    }
    return buffer_;
  }

 private:
  const uint8_t* body_ = nullptr;
  StreamedBody* stream_ = nullptr;
  uint8_t* buffer_ = nullptr;
  size_t capacity_ = 0;
  int64_t position_;
  int64_t end_;
};

// Writes `count` bytes at the current end of the new file, taken from `block` and, when `old`
// is given, plus the old bytes from `old_position` (only those inside the old file count).
// Block bytes go to the file straight from where the source holds them; where old bytes are
// added, the old bytes are read into `old_work` and the block bytes added onto them there, so
// each output byte is touched once. False when the block runs out, a read or write comes up
// short, or the cancel flag is seen between full chunks.
bool WritePart(std::FILE* out, BlockSource* block, int64_t count, std::FILE* old,
               int64_t old_position, int64_t old_length, uint8_t* old_work) {
  int64_t done = 0;
  while (done < count) {
    const int64_t chunk = std::min<int64_t>(count - done, kPatchWorkBuffer);
    const uint8_t* source = block->Take(chunk);
    if (!source) return false;
    const uint8_t* output = source;
    if (old) {
      const int64_t from = old_position + done;
      const int64_t first = std::clamp<int64_t>(-from, 0, chunk);
      const int64_t last = std::clamp<int64_t>(old_length - from, 0, chunk);
      if (last > first) {
        const size_t size = static_cast<size_t>(last - first);
        if (!StdioSeek(old, from + first) || std::fread(old_work + first, 1, size, old) != size) {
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

// The patch's body as the applier reads it. A small one is inflated whole in one fast call and
// read in place. A large one (a patch of a file of gigabytes) is read side by side by three
// readers of the container, one per block, so memory stays at the work buffers whatever the
// file size.
struct PatchInput {
  PatchBody held;
  std::optional<StreamedBody> streams[3];
  uint8_t header[kPatchHeaderSize] = {};
  int64_t length = 0;

  bool streamed() const { return streams[0].has_value(); }
  const uint8_t* header_bytes() const { return streamed() ? header : held.data.get(); }
};

// Opens the patch: kPatchOk, or kPatchOpenFailed with `detail` set when the file cannot be
// opened.
int OpenPatch(const std::string& patch_path, PatchInput* input, int* detail) {
  errno = 0;
  StdioFile patch = OpenStdio(patch_path, "rb");
  if (!patch) {
    *detail = errno;
    return kPatchOpenFailed;
  }
  uint8_t field[4];
  const bool large = std::fread(field, 1, 4, patch.get()) == 4 &&
                     (uint64_t{field[0]} | uint64_t{field[1]} << 8 | uint64_t{field[2]} << 16 |
                      uint64_t{field[3]} << 24) > kPatchHeldBodyLimit;
  if (!large) {
    if (!StdioSeek(patch.get(), 0) || ReadPatchContainer(patch.get(), &input->held) != kContainerOk)
      return kPatchOpenFailed;
    input->length = static_cast<int64_t>(input->held.size);
    return kPatchOk;
  }
  for (auto& stream : input->streams) {
    if (stream.emplace().Open(patch_path) != kContainerOk) return kPatchOpenFailed;
  }
  input->length = static_cast<int64_t>(input->streams[0]->size());
  // The header comes through the control block's reader, which then stands at the control block.
  if (!input->streams[0]->Read(input->header, kPatchHeaderSize)) return kPatchOpenFailed;
  return kPatchOk;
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
  PatchInput input;
  if (const int opened = OpenPatch(patch_path, &input, detail); opened != kPatchOk) return opened;
  PatchHeader header;
  const size_t header_length =
      static_cast<size_t>(std::min<int64_t>(input.length, kPatchHeaderSize));
  if (ReadPatchHeader(input.header_bytes(), header_length, &header) != HeaderCheck::kOk) {
    return kPatchBadHeader;
  }
  StdioFile old = OpenStdio(old_path, "rb");
  if (!old) return kPatchOldOpenFailed;
  const int64_t old_length = StdioSize(old.get());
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

  const int64_t body_length = input.length;
  if (body_length < 32) return kPatchTooShort;
  // Lengths are up to 2^63 - 1: compared by what is left, never by sums that could overflow.
  if (header.control_length > body_length - 32) return kPatchControlPastBody;
  const int64_t difference_start = 32 + header.control_length;
  if (header.difference_length > body_length - difference_start) return kPatchDifferencePastBody;
  const int64_t extra_start = difference_start + header.difference_length;
  // Both buffers are taken as the memory budget promises. With the body held whole the first
  // stays a reserve (block bytes are written straight from the body) and costs no memory until
  // touched; a streamed body inflates its blocks into it.
  platform::LargeBuffer work = platform::AllocateLargeBuffer(kPatchWorkBuffer);
  if (!work) return kPatchFirstBufferFailed;
  platform::LargeBuffer old_work = platform::AllocateLargeBuffer(kPatchWorkBuffer);
  if (!old_work) return kPatchSecondBufferFailed;

  uint8_t triple[24];
  std::optional<BlockSource> control, difference, extra;
  if (input.streamed()) {
    control.emplace(&*input.streams[0], 32, difference_start, triple, sizeof(triple));
    difference.emplace(&*input.streams[1], difference_start, extra_start, work.get(),
                       kPatchWorkBuffer);
    extra.emplace(&*input.streams[2], extra_start, body_length, work.get(), kPatchWorkBuffer);
  } else {
    const uint8_t* data = input.held.data.get();
    control.emplace(data, 32, difference_start);
    difference.emplace(data, difference_start, extra_start);
    extra.emplace(data, extra_start, body_length);
  }
  const int64_t new_length = header.new_length;
  int64_t new_position = 0, old_position = 0;
  while (new_position < new_length) {
    const uint8_t* numbers = control->Take(24);
    if (!numbers) {
      *detail = kDetailControlTruncated;
      break;
    }
    const int64_t x = ReadPatchNumber(numbers);
    const int64_t y = ReadPatchNumber(numbers + 8);
    const int64_t z = ReadPatchNumber(numbers + 16);
    if (x < 0 || y < 0 || x > new_length - new_position) {
      *detail = kDetailBadDifferenceLength;
      break;
    }
    if (!WritePart(out.get(), &*difference, x, old.get(), old_position, old_length,
                   old_work.get())) {
      *detail = kDetailDifferenceFailed;
      break;
    }
    if (y > new_length - new_position - x) {
      *detail = kDetailExtraPastEnd;
      break;
    }
    if (!WritePart(out.get(), &*extra, y, nullptr, 0, 0, nullptr)) {
      *detail = kDetailExtraFailed;
      break;
    }
    new_position += x + y;
    if (g_patch_cancel.load(std::memory_order_relaxed)) {
      *detail = kDetailCancelled;
      break;
    }
    // An old position that runs off by quintillions of bytes is a damaged control block.
    if (!MoveOldPosition(&old_position, x, z)) {
      *detail = kDetailBadDifferenceLength;
      break;
    }
  }
  // A streamed body is read to the end of its stream once every byte is written (by the reader
  // that got furthest), so that zlib checks its checksum and its length: damage in the blocks
  // shows here even where it still inflated.
  if (*detail >= 0 && input.streamed()) {
    StreamedBody* furthest = &*input.streams[0];
    for (auto& stream : input.streams)
      if (stream->position() > furthest->position()) furthest = &*stream;
    if (!furthest->Finish(work.get(), kPatchWorkBuffer)) *detail = kDetailExtraFailed;
  }
  if (*detail >= 0 && std::fflush(out.get()) != 0) *detail = kDetailExtraFailed;
  return *detail < 0 ? kPatchStopped : kPatchOk;
}

}  // namespace version
