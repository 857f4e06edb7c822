// The zlib container around a patch body: uncompressed length U (4 bytes, little-endian),
// stored length S (4 bytes), then S bytes of one zlib stream that inflates to the body.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace version {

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
// U cannot be a body: above the 2 GiB limit, more than the stored bytes can inflate to, or more
// than the stream really holds.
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
// container is what makes a patch small).
bool MakePatchContainer(std::string_view body, int level, std::string* container);

}  // namespace version
