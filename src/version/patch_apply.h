// The two patch appliers and the core transformation they share. Both take the old file (only
// read), the new file (created or truncated) and the patch file. A failed or cancelled run
// leaves a partial new file; the caller decides what to do with it.
#pragma once

#include <cstdint>
#include <string>

namespace version {

// ---- Process-wide cancel flag ----------------------------------------------------------------
// Set by the window when it closes, cleared by the update flow before it applies; only the
// streaming applier looks at it. Safe from any thread.
void SetPatchCancel(bool cancel);
bool PatchCancelRequested();

// ---- Core transformation ---------------------------------------------------------------------
// Rebuilds `new_length` bytes into `new_bytes` from `old_bytes` and a patch body. 0 on success;
// -1 with `message` set to one of "fread(patchfile)", "Corrupt patch\n",
// "Corrupt param of newsize\n" or "fseeko(patchfile, OFFSET)". Old ranges outside the old bytes
// add nothing; every read stays inside its block.
int ApplyPatchBody(const uint8_t* old_bytes, int64_t old_length, uint8_t* new_bytes,
                   int64_t new_length, const uint8_t* body, int64_t body_length,
                   std::string* message);

// ---- In-memory applier -----------------------------------------------------------------------
// Loads the body, the old file and the new file whole. 0 on success, -1 on failure with the
// reason printed to standard output.
int ApplyPatchInMemory(const std::string& old_path, const std::string& new_path,
                       const std::string& patch_path);

// ---- Streaming applier -----------------------------------------------------------------------
// Holds two 50 MiB work buffers and a body of up to 64 MiB whatever the file sizes; a larger
// body is not held but read from the patch file by three inflating readers, one per block (the
// body is inflated about twice over). The old and new paths must name different files (the same
// file is refused as an uncreatable new file).
//
// A large body's stream is inflated as the blocks are needed, so a stream that is damaged or
// shorter than its declared length shows as a failed part (kDetailControlTruncated,
// kDetailDifferenceFailed or kDetailExtraFailed) instead of kPatchOpenFailed, and a stream whose
// checksum or length is wrong past the last byte used fails with kDetailExtraFailed.
inline constexpr size_t kPatchWorkBuffer = 52428800;
// Bodies up to this size are inflated whole and held; larger ones are streamed.
inline constexpr uint64_t kPatchHeldBodyLimit = 64u << 20;

// Results.
inline constexpr int kPatchOk = 0;
inline constexpr int kPatchOpenFailed = -1;  // detail: the system's error number
inline constexpr int kPatchBadHeader = -2;   // body < 32 bytes, magic, negative field
inline constexpr int kPatchOldOpenFailed = -3;
inline constexpr int kPatchNewCreateFailed = -4;
inline constexpr int kPatchInconsistent = -6;  // -6..-9: block lengths
inline constexpr int kPatchTooShort = -7;
inline constexpr int kPatchControlPastBody = -8;
inline constexpr int kPatchDifferencePastBody = -9;
inline constexpr int kPatchFirstBufferFailed = -10;
inline constexpr int kPatchSecondBufferFailed = -11;
inline constexpr int kPatchStopped = -12;  // the detail says why
// Details of kPatchStopped.
inline constexpr int kDetailControlTruncated = -1;
inline constexpr int kDetailBadDifferenceLength = -2;  // also: an old position beyond 2^61
inline constexpr int kDetailDifferenceFailed = -3;
inline constexpr int kDetailExtraPastEnd = -4;
inline constexpr int kDetailExtraFailed = -5;
inline constexpr int kDetailCancelled = -6;

int ApplyPatchStreaming(const std::string& old_path, const std::string& new_path,
                        const std::string& patch_path, int* detail);

}  // namespace version
