/*
 * Confines writes to configured write roots. Below the deepest root at or above a path, each
 * folder is opened one name at a time with openat and no link following, so a symbolic link
 * anywhere on the way is refused with ELOOP. Write opens, renames and removals first get a
 * descriptor on the containing folder through OpenParent and OpenFolder, then act on the final
 * name with the *at calls. Roots come from the callback stored by SetWriteRoots and are read under
 * a mutex on each lookup. Read opens use plain open. Failures report errno codes through an
 * optional error pointer.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/file.h"
#include "platform/platform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// O_NOFOLLOW makes the final name fail when it is a link, which StepError turns into ELOOP.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

std::mutex g_roots_mutex;
WriteRoots g_roots;

// Owns one descriptor and closes it on reset or destruction; -1 means none held.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

void SetError(int* error, int code) {
  if (error) *error = code;
}

// Absolute and lexically normal ("." and ".." segments folded, no trailing "/").
std::string Normal(const std::string& path) {
  // Relative paths are taken from the current folder: "a/../b/" under "/x" gives "/x/b".
  fs::path p = IsAbsolutePath(path) ? fs::path(path) : fs::path(CurrentDirectory()) / path;
  std::string out = p.lexically_normal().generic_string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  // Checks a whole segment: "/data/x" is below "/data", but "/database" is not, because its next
  // character is not '/'.
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The deepest write root at or above `path` (normal form), or "".
std::string RootOf(const std::string& path) {
  // The callback is copied out under the lock and run once, so the roots are normalised without
  // holding the mutex.
  std::vector<std::string> roots;
  {
    std::lock_guard<std::mutex> lock(g_roots_mutex);
    if (g_roots) roots = g_roots();
  }
  std::string best;
  for (const auto& root : roots) {
    if (root.empty()) continue;
    std::string normal = Normal(root);
    // The longest matching root is the deepest: with roots "/data" and "/data/sub", the path
    // "/data/sub/f" takes "/data/sub".
    if (IsAtOrBelow(path, normal) && normal.size() > best.size()) best = normal;
  }
  return best;
}

// The code of a failed step into `name` below `folder`: a link there is a refusal (ELOOP),
// whatever the system said about it.
int StepError(int folder, const char* name, int error) {
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  return error;
}

// Opens the folder `path` (normal form). Below a write root every step is taken without
// following a link; with `create`, missing folders are made on the way.
bool OpenFolder(const std::string& path, bool create, Descriptor* out, int* error) {
  std::string root = RootOf(path);
  // Neither case takes any steps, so the folder is opened following links, and a root may itself
  // be a link.
  if (root.empty() || root == path) {
    // Outside every root, or the root itself: taken as configured.
    if (create) {
      std::error_code ignored;
      // Creation errors are ignored here, because a failed open below reports the real cause.
      fs::create_directories(path, ignored);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      SetError(error, errno);
      return false;
    }
    out->Reset(fd);
    return true;
  }
  if (!OpenFolder(root, create, out, error)) return false;
  // Steps start after the root and its slash. Root "/data" with path "/data/a/b" starts at 6 and
  // opens "a" and then "b". Root "/" starts at 1.
  size_t start = root == "/" ? 1 : root.size() + 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    int fd = ::openat(out->get(), name.c_str(), kFolderFlags);
    if (fd < 0 && errno == ENOENT && create) {
      // EEXIST is accepted because another process may have made the folder in the meantime; it is
      // opened again either way, and a link made there still fails the open.
      if (::mkdirat(out->get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
        SetError(error, errno);
        return false;
      }
      fd = ::openat(out->get(), name.c_str(), kFolderFlags);
    }
    if (fd < 0) {
      // The step is checked for a link before the code is reported, so a link reads as a refusal
      // whatever errno said.
      SetError(error, StepError(out->get(), name.c_str(), errno));
      return false;
    }
    out->Reset(fd);
    start = end + 1;
  }
  return true;
}

// Opens the folder that holds `path`; `leaf` gets the final name.
bool OpenParent(const std::string& path, Descriptor* folder, std::string* leaf, int* error) {
  std::string normal = Normal(path);
  size_t slash = normal.rfind('/');
  *leaf = normal.substr(slash + 1);
  // Only "/" normalises to an empty leaf, and it is reported as a folder.
  if (leaf->empty() || *leaf == "." || *leaf == "..") {
    SetError(error, EISDIR);
    return false;
  }
  // A leaf right under the root folder, as in "/f", has its slash at 0, so the parent is "/".
  return OpenFolder(slash == 0 ? std::string("/") : normal.substr(0, slash), false, folder, error);
}

int OpenForWriting(const std::string& path, int flags, int* error) {
  Descriptor folder;
  std::string leaf;
  if (!OpenParent(path, &folder, &leaf, error)) return -1;
  // New files get mode 0644, reduced by the umask.
  int fd = ::openat(folder.get(), leaf.c_str(), flags | kOpenFlags, 0644);
  if (fd < 0) SetError(error, StepError(folder.get(), leaf.c_str(), errno));
  return fd;
}

// Deletes `name` in `folder` and, when it is a folder, everything below it first.
bool RemoveTreeAt(int folder, const std::string& name) {
  struct stat st;
  // lstat-style check: a link, even to a folder, is unlinked itself and never followed. An entry
  // that is already gone counts as removed.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
  int fd = ::openat(folder, name.c_str(), kFolderFlags);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return false;
  }
  // Names are collected before anything is deleted, so removals do not disturb the readdir walk.
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, so errno is cleared first to tell the two
  // apart.
  errno = 0;
  bool listed = true;
  while (dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  if (errno != 0) listed = false;
  bool all = true;
  // The recursive call comes first in the expression, so every child is tried even after a
  // failure. Children are reached through the listing's descriptor before closedir releases it.
  for (const auto& child : names) all = RemoveTreeAt(::dirfd(listing), child) && all;
  ::closedir(listing);
  // A folder whose listing failed stays, as does one with something left in it.
  if (!listed || !all) return false;
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

void SetWriteRoots(WriteRoots roots) {
  std::lock_guard<std::mutex> lock(g_roots_mutex);
  g_roots = std::move(roots);
}

bool IsLinkRefusal(int error) {
  return error == ELOOP;
}

std::string FileErrorText(int error) {
  if (IsLinkRefusal(error)) return "a symbolic link on the way (refused)";
  return std::strerror(error);
}

// The moved-from file is left invalid, so its destructor closes nothing.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kInvalid);
  }
  return *this;
}

bool File::OpenReadWrite(const std::string& path, int* error) {
  Close();
  // Goes through the write confinement and does not truncate, unlike Create.
  handle_ = OpenForWriting(path, O_RDWR | O_CREAT, error);
  return IsValid();
}

bool File::Create(const std::string& path, int* error) {
  Close();
  handle_ = OpenForWriting(path, O_WRONLY | O_CREAT | O_TRUNC, error);
  return IsValid();
}

bool File::OpenAppend(const std::string& path, int* error) {
  Close();
  handle_ = OpenForWriting(path, O_WRONLY | O_CREAT | O_APPEND, error);
  return IsValid();
}

bool File::OpenRead(const std::string& path, int* error) {
  Close();
  // Reading goes by plain path, with no write-root confinement and no link refusal.
  handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle_ < 0) SetError(error, errno);
  return IsValid();
}

bool File::IsValid() const {
  return handle_ >= 0;
}

void File::Close() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = kInvalid;
}

bool File::WriteAt(int64_t offset, const char* data, size_t size, int* error) {
  // Repeats after partial writes and after interruptions, until every byte is written or a real
  // error stops it. pwrite leaves the file position where it was.
  while (size > 0) {
    ssize_t n = ::pwrite(handle_, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, errno);
      return false;
    }
    data += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Write(const char* data, size_t size, int* error) {
  while (size > 0) {
    // Writes at the current position, which O_APPEND moves to the end on each write.
    ssize_t n = ::write(handle_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, errno);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t File::ReadAt(int64_t offset, char* data, size_t size) {
  while (true) {
    // A single read, which may return fewer bytes than asked: 0 at the end of the file and -1 on
    // error, with errno set.
    ssize_t n = ::pread(handle_, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool File::Sync(int* error) {
  if (::fsync(handle_) == 0) return true;
  SetError(error, errno);
  return false;
}

std::FILE* File::ReleaseToStream(const char* mode) {
  if (!IsValid()) return nullptr;
  // On success the stream owns the descriptor. handle_ is cleared either way, so the File never
  // closes what the stream holds.
  std::FILE* stream = ::fdopen(handle_, mode);
  if (!stream) Close();
  handle_ = kInvalid;
  return stream;
}

bool CreateFolders(const std::string& path, int* error) {
  Descriptor folder;
  // Each missing folder is made with mode 0755, subject to the umask.
  return OpenFolder(Normal(path), true, &folder, error);
}

bool RenameFile(const std::string& from, const std::string& to, int* error) {
  Descriptor from_folder, to_folder;
  std::string from_leaf, to_leaf;
  if (!OpenParent(from, &from_folder, &from_leaf, error) ||
      !OpenParent(to, &to_folder, &to_leaf, error)) {
    return false;
  }
  // Both folders are opened under the confinement, so neither side of the rename can go through a
  // link.
  if (::renameat(from_folder.get(), from_leaf.c_str(), to_folder.get(), to_leaf.c_str()) == 0)
    return true;
  SetError(error, errno);
  return false;
}

bool ReadFileStamp(const std::string& path, FileStamp* stamp) {
  struct stat info {};
  // Links are not followed: a link or any non-regular file gives false.
  if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  stamp->device = static_cast<uint64_t>(info.st_dev);
  stamp->inode = static_cast<uint64_t>(info.st_ino);
  stamp->size = static_cast<int64_t>(info.st_size);
  // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005.
  stamp->modified_ns =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}

namespace {

// Resolves the folder of `path` within the write confinement and removes its final name with
// `remove` (which reports through errno). A missing folder holds nothing to remove.
template <typename Remove>
bool RemoveName(const std::string& path, int* error, Remove remove) {
  Descriptor folder;
  std::string leaf;
  int code = 0;
  if (!OpenParent(path, &folder, &leaf, &code)) {
    SetError(error, code);
    // A missing parent still sets `error`, yet counts as success, because nothing is there to
    // remove.
    return code == ENOENT;
  }
  if (remove(folder.get(), leaf)) return true;
  SetError(error, errno);
  return false;
}

}  // namespace

bool RemoveFile(const std::string& path, int* error) {
  return RemoveName(path, error, [](int folder, const std::string& leaf) {
    // A name that is already gone counts as removed.
    return ::unlinkat(folder, leaf.c_str(), 0) == 0 || errno == ENOENT;
  });
}

bool RemoveTree(const std::string& path, int* error) {
  return RemoveName(path, error, RemoveTreeAt);
}

std::FILE* CreateFileStream(const std::string& path, int* error) {
  File file;
  if (!file.Create(path, error)) return nullptr;
  std::FILE* stream = file.ReleaseToStream("wb");
  // When fdopen fails, its errno is the reported cause.
  if (!stream) SetError(error, errno);
  return stream;
}

bool SeekFileStream(std::FILE* stream, int64_t offset) {
  // Negative offsets are refused before any seek.
  return offset >= 0 && ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t FileStreamSize(std::FILE* stream) {
  // The stream is put back at the start after its size is measured. Any failure gives -1.
  if (::fseeko(stream, 0, SEEK_END) != 0) return -1;
  const off_t size = ::ftello(stream);
  if (size < 0 || ::fseeko(stream, 0, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(size);
}

}  // namespace platform
