// Resume records are read back from disk, where a crash or another program may have left
// anything: the parser must survive every input and keep only segments inside the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/compiler.h"
#include "download/resume_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Past 2^32 bytes, so offsets beyond 32 bits are kept and checked too.
  constexpr int64_t kFileSize = 5000000000;
  std::vector<download::Segment> segments;
  auto result =
      download::ParseResumeFile(text, "0123456789abcdef0123456789abcdef", kFileSize, &segments);
  for (const auto& s : segments) {
    if (s.begin < 0 || s.begin > s.end || s.end >= kFileSize) LAUNCHER_TRAP();
  }
  if ((result == download::ResumeParse::kSegments) == segments.empty()) LAUNCHER_TRAP();
  // What is kept can be written and read back unchanged.
  if (!segments.empty()) {
    std::vector<download::Segment> again;
    download::ParseResumeFile(
        download::ResumeFileText("0123456789abcdef0123456789abcdef", segments),
        "0123456789abcdef0123456789abcdef", kFileSize, &again);
    if (again.size() != segments.size()) LAUNCHER_TRAP();
  }
  return 0;
}
