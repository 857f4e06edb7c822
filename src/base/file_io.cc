/*
 * Reads whole files, either fully or up to a byte limit, and writes them crash-safely: the bytes
 * go to a uniquely named temporary beside the target, which is then renamed over it.
 * TemporaryNameFor and IsTemporaryNameFor share that name's form, so a leftover temporary can be
 * recognised and traced to the process that made it. JoinPath builds the paths these functions
 * take.
 */
#include "base/file_io.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "platform/file.h"
#include "platform/platform.h"

namespace base {

bool ReadWholeFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching end of file sets only eof and fail, which here mean success; bad() marks a real read
  // error.
  if (in.bad()) return false;
  *contents = std::move(data);
  return true;
}

bool ReadWholeFileUpTo(const std::string& path, uint64_t max_bytes, std::string* contents,
                       bool* too_large) {
  *too_large = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // A regular file says its size: a larger one is refused unread.
  if (in.seekg(0, std::ios::end)) {
    const std::streamoff end = in.tellg();
    if (end >= 0 && static_cast<uint64_t>(end) > max_bytes) {
      *too_large = true;
      return false;
    }
  }
  // Resets the failbit a failed seek may leave, else the read loop would not start.
  in.clear();
  in.seekg(0, std::ios::beg);
  std::string data;
  char buffer[64 * 1024];
  while (in) {
    // Never more than one byte past the limit.
    const uint64_t room = max_bytes - data.size() + 1;
    in.read(buffer, static_cast<std::streamsize>(std::min<uint64_t>(sizeof buffer, room)));
    data.append(buffer, static_cast<size_t>(in.gcount()));
    if (data.size() > max_bytes) {
      *too_large = true;
      return false;
    }
  }
  if (in.bad()) return false;
  *contents = std::move(data);
  return true;
}

std::string TemporaryNameFor(const std::string& path) {
  // The atomic counter keeps names from threads of one process apart and the process id keeps
  // processes apart, e.g. "a.json.tmp4242_0".
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(platform::ProcessId()) + "_" +
         std::to_string(counter.fetch_add(1));
}

bool IsTemporaryNameFor(std::string_view name, std::string_view target_name, int* process_id) {
  constexpr std::string_view kMark = ".tmp";
  if (name.size() <= target_name.size() + kMark.size() || !name.starts_with(target_name))
    return false;
  std::string_view rest = name.substr(target_name.size());
  if (!rest.starts_with(kMark)) return false;
  rest.remove_prefix(kMark.size());
  const size_t separator = rest.find('_');
  // A separator at 0 or at the end means a missing id or counter; capping the id at nine digits
  // keeps the stoi result within int.
  if (separator == 0 || separator == std::string_view::npos || separator + 1 == rest.size() ||
      separator > 9)
    return false;
  auto all_digits = [](std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!all_digits(rest.substr(0, separator)) || !all_digits(rest.substr(separator + 1)))
    return false;
  if (process_id) *process_id = std::stoi(std::string(rest.substr(0, separator)));
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents,
                         Durability durability) {
  std::string temp = TemporaryNameFor(path);
  bool written = false;
  if (durability == Durability::kFlushToDisk) {
    written = platform::WriteFileDurably(temp, contents);
  } else {
    platform::File file;
    written = file.Create(temp, nullptr) && file.Write(contents.data(), contents.size(), nullptr);
  }
  if (written && platform::RenameFile(temp, path)) return true;
  platform::RemoveFile(temp);
  return false;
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
