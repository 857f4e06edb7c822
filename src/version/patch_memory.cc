#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

#include "version/patch_apply.h"
#include "version/patch_container.h"
#include "version/patch_format.h"
#include "version/stdio_file.h"

namespace version {
namespace {

// Diagnostics only: the window reports the applier's code.
void Say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

bool ReadOldFile(const std::string& path, platform::LargeBuffer* bytes, int64_t* length) {
  StdioFile file = OpenStdio(path, "rb");
  if (!file) return false;
  const int64_t size = StdioSize(file.get());
  if (size < 0 || static_cast<uint64_t>(size) >= SIZE_MAX) return false;
  *bytes = platform::AllocateLargeBuffer(static_cast<size_t>(size) + 1);
  if (!*bytes) return false;
  if (std::fread(bytes->get(), 1, static_cast<size_t>(size), file.get()) !=
      static_cast<size_t>(size)) {
    return false;
  }
  *length = size;
  return true;
}

}  // namespace

int ApplyPatchInMemory(const std::string& old_path, const std::string& new_path,
                       const std::string& patch_path) {
  PatchBody body;
  {
    StdioFile patch = OpenStdio(patch_path, "rb");
    if (!patch || ReadPatchContainer(patch.get(), &body) != kContainerOk) return -1;
  }
  PatchHeader header;
  switch (ReadPatchHeader(body.data.get(), body.size, &header)) {
    case HeaderCheck::kTooShort:
      Say("fread(" + patch_path + ")");
      return -1;
    case HeaderCheck::kCorrupt:
      Say("Corrupt patch\n");
      return -1;
    case HeaderCheck::kOk:
      break;
  }
  platform::LargeBuffer old_bytes;
  int64_t old_length = 0;
  if (!ReadOldFile(old_path, &old_bytes, &old_length)) {
    Say("old file: " + old_path);
    return -1;
  }
  // Every new byte comes from the difference or the extra block, so a header that promises more
  // than the body holds can never succeed: refuse it before allocating what it asks for.
  if (header.new_length > static_cast<int64_t>(body.size) - 32) {
    Say("Corrupt patch\n");
    return -1;
  }
  platform::LargeBuffer new_bytes =
      platform::AllocateLargeBuffer(static_cast<size_t>(header.new_length) + 1);
  if (!new_bytes) {
    Say("Failed to allocate memory for new");
    return -1;
  }
  std::string message;
  if (ApplyPatchBody(old_bytes.get(), old_length, new_bytes.get(), header.new_length,
                     body.data.get(), static_cast<int64_t>(body.size), &message) != 0) {
    Say(message);
    Say("bapatch failed:");
    return -1;
  }
  old_bytes.reset();
  body.data.reset();

  StdioFile out = CreateStdio(new_path);
  if (!out) {
    Say("failed to write new file: " + new_path);
    return -1;
  }
  const size_t wanted = static_cast<size_t>(header.new_length);
  size_t written = std::fwrite(new_bytes.get(), 1, wanted, out.get());
  if (written != wanted) {
    Say(std::ferror(out.get()) && written == 0
            ? "failed to write to new file: " + new_path
            : "failed to write to new file: " + new_path + ", diff size(" +
                  std::to_string(written) + ":" + std::to_string(wanted) + ")");
    return -1;
  }
  // Buffered bytes reach the file only at close; a failure there is a failed write too.
  if (std::fclose(out.release()) != 0) {
    Say("failed to write to new file: " + new_path);
    return -1;
  }
  return 0;
}

}  // namespace version
