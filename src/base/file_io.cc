#include "base/file_io.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace base {

bool ReadWholeFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  *contents = std::move(data);
  return true;
}

namespace {
bool WriteWholeFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return static_cast<bool>(out.flush());
}
}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents,
                         Durability durability) {
  static std::atomic<unsigned> counter{0};
  std::string temp = path + ".tmp" + std::to_string(platform::ProcessId()) + "_" +
                     std::to_string(counter.fetch_add(1));
  bool written = durability == Durability::kFlushToDisk ? platform::WriteFileDurably(temp, contents)
                                                        : WriteWholeFile(temp, contents);
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

std::string JoinPath(std::string_view base, std::string_view name) {
  std::string out(base.empty() ? std::string_view(".") : base);
  if (name.empty()) return out;
  if (out.back() != '/') out += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  out += name;
  return out;
}

}  // namespace base
