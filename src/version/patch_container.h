// The zlib container around a patch body: uncompressed length U (4 bytes, little-endian),
// stored length S (4 bytes), then S bytes of one zlib stream that inflates to the body.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/memory.h"

namespace version {

// The container's length fields are 4 bytes: a body holds at most 4 GiB - 1 bytes, which is what
// limits patches to new files below about 4 GiB (every new byte is in the body once).
inline constexpr uint64_t kPatchMaxBodyLength = 0xffffffffu;

struct PatchBody {
  platform::LargeBuffer data;
  size_t size = 0;  // the declared length U
};

// Status codes of the container read: 1 success, anything else (<= 0) a failure.
inline constexpr int kContainerOk = 1;
inline constexpr int kContainerReadLengthFailed = -1;
inline constexpr int kContainerShortLength = -2;
inline constexpr int kContainerReadStoredFailed = -3;
inline constexpr int kContainerShortStored = -4;
inline constexpr int kContainerShortPayload = -5;
inline constexpr int kContainerInflateFailed = -6;
// U cannot be a body: more than the stored bytes can inflate to, or more than the stream really
// holds.
inline constexpr int kContainerBadLength = 0;

// Reads the container from an open file positioned at its start. Stored streams of up to 32 MiB
// (every realistic patch) are read whole and inflated in one call of a fast inflater; larger ones
// are inflated from the file in pieces, so they are never held whole. A stream that inflates to
// more than U bytes is accepted (only U are kept) when it fits U + 1000 bytes, or 2 * U on a second
// try; one that inflates to fewer than U bytes is refused.
int ReadPatchContainer(std::FILE* file, PatchBody* body);
// The same over bytes in memory.
int ParsePatchContainer(std::string_view bytes, PatchBody* body);
// Wraps a body: deflated at `level` (0 stores it; the body's blocks are uncompressed, so the
// container is what makes a patch small). False for a body above kPatchMaxBodyLength.
bool MakePatchContainer(std::string_view body, int level, std::string* container);

// A container's body read forward from one place without holding it: the stored stream is
// inflated from its start, piece by piece, and what lies before the place is inflated and
// dropped. Several readers on one file read different blocks of a body side by side, each at
// the cost of inflating the body up to its block. Only the declared U bytes are ever handed out.
class StreamedBody {
 public:
  StreamedBody();
  ~StreamedBody();
  StreamedBody(const StreamedBody&) = delete;
  StreamedBody& operator=(const StreamedBody&) = delete;

  // Opens the container file and checks its lengths as ReadPatchContainer does: kContainerOk, or
  // the same failure status (no inflating yet, so a damaged stream shows only when read).
  int Open(const std::string& path);
  // The declared length U.
  uint64_t size() const { return declared_; }
  // The body offset the next Read starts at.
  uint64_t position() const { return produced_; }
  // Exactly `count` bytes into `out`; false when they would pass U, or the stream ends or is
  // damaged first. A failed reader stays failed.
  bool Read(uint8_t* out, size_t count);
  // Moves forward to `offset` (at or after position()), inflating the bytes between into
  // `scratch` (`scratch_size` bytes, any content afterwards).
  bool SkipTo(uint64_t offset, uint8_t* scratch, size_t scratch_size);
  // Inflates the rest of the stream into `scratch`: true when it ends well (zlib checks its
  // checksum there) with a length ReadPatchContainer accepts (U, up to U + 1000 or 2 * U).
  bool Finish(uint8_t* scratch, size_t scratch_size);

 private:
  struct Inflater;
  // Inflates up to `count` bytes into `out`; the count produced, stopping early at the end of
  // the stream. Sets failed_ on a damaged stream or a read error.
  size_t Inflate(uint8_t* out, size_t count);

  platform::File file_;
  std::unique_ptr<Inflater> inflater_;
  std::vector<uint8_t> input_;
  uint64_t declared_ = 0;
  uint64_t stored_ = 0;
  uint64_t consumed_ = 0;  // stored bytes handed to the inflater
  uint64_t produced_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace version
