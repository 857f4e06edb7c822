// Both appliers over hostile patch bodies: the input's first byte gives the old file's length,
// the next bytes are the old file and the rest is the patch body (wrapped in a container here,
// so the fuzzer spends its time on the body). The core, the streaming and the in-memory applier
// must agree on success and on the bytes they write.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/compiler.h"
#include "base/file_io.h"
#include "platform/platform.h"
#include "version/patch_apply.h"
#include "version/patch_container.h"
#include "version/patch_format.h"

// A plain write: durability does not matter here and syncing would cost most of the run.
static bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t old_length = std::min<size_t>(data[0], size - 1);
  const std::string old_bytes(reinterpret_cast<const char*>(data + 1), old_length);
  const std::string body(reinterpret_cast<const char*>(data + 1 + old_length),
                         size - 1 - old_length);

  // Core transformation with the header's own length, bounded so a lying header cannot ask
  // for gigabytes.
  version::PatchHeader header;
  std::string core_output;
  int core_result = -1;
  if (version::ReadPatchHeader(reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                               &header) == version::HeaderCheck::kOk &&
      header.new_length <= static_cast<int64_t>(body.size())) {
    std::vector<uint8_t> out(static_cast<size_t>(header.new_length) + 1);
    std::string message;
    core_result = version::ApplyPatchBody(
        reinterpret_cast<const uint8_t*>(old_bytes.data()), static_cast<int64_t>(old_bytes.size()),
        out.data(), header.new_length, reinterpret_cast<const uint8_t*>(body.data()),
        static_cast<int64_t>(body.size()), &message);
    if (core_result == 0) core_output.assign(out.begin(), out.end() - 1);
  }

  static const std::string folder = platform::RuntimeFolder();
  static const std::string stem =
      base::JoinPath(folder, "fuzz_patch_" + std::to_string(platform::ProcessId()));
  const std::string old_path = stem + ".old", new_path = stem + ".new",
                    patch_path = stem + ".patch";
  std::string container;
  if (!version::MakePatchContainer(body, 1, &container) || !WriteFile(old_path, old_bytes) ||
      !WriteFile(patch_path, container)) {
    return 0;
  }
  int detail = 0;
  const int stream_result = version::ApplyPatchStreaming(old_path, new_path, patch_path, &detail);
  std::string stream_output;
  if (stream_result == 0) {
    base::ReadWholeFile(new_path, &stream_output);
    if (core_result != 0 || stream_output != core_output) LAUNCHER_TRAP();
  } else if (core_result == 0) {
    LAUNCHER_TRAP();
  }
  // The in-memory applier prints its reasons; keep the fuzzer's output readable.
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  std::remove(new_path.c_str());
  const int memory_result = version::ApplyPatchInMemory(old_path, new_path, patch_path);
  if ((memory_result == 0) != (stream_result == 0)) LAUNCHER_TRAP();
  std::string memory_output;
  if (memory_result == 0 &&
      (!base::ReadWholeFile(new_path, &memory_output) || memory_output != stream_output)) {
    LAUNCHER_TRAP();
  }
  std::remove(new_path.c_str());
  return 0;
}
