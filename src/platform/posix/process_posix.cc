/*
 * Thin POSIX wrappers for the process id, the executable's location, the current folder, durable
 * writes, permission bits and environment variables.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/platform.h"

namespace platform {

int ProcessId() {
  return static_cast<int>(::getpid());
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the returned length builds the string.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  // An unknown, empty path gives "."; "/prog" gives "/".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SetCurrentDirectory(const std::string& folder) {
  return ::chdir(folder.c_str()) == 0;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof(buffer))) return ".";
  return buffer;
}

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

bool WriteFileDurably(const std::string& path, std::string_view contents) {
  File file;
  int error = 0;
  // Create goes through the write confinement. Each step runs only if the one before succeeded,
  // and the error code is dropped.
  return file.Create(path, &error) && file.Write(contents.data(), contents.size(), &error) &&
         file.Sync(&error);
}

bool MakeExecutable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return ::chmod(path.c_str(), st.st_mode | S_IXUSR | S_IXGRP | S_IXOTH) == 0;
}

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable that is set but empty gives "", not nullopt.
  if (!value) return std::nullopt;
  return std::string(value);
}

bool SetEnv(const std::string& name, const std::string& value) {
  // The final 1 overwrites any existing value.
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace platform
