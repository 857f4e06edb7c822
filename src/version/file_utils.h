// Digests and folder utilities shared by the download engine, the update flow and the tools.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace version {

struct FileDigest {
  std::string md5;   // 32 lowercase hex characters
  int64_t size = 0;  // bytes read
};

// MD5 of a whole file; false when it cannot be opened or read, or when `keep_going` (asked
// between blocks) answers false.
bool FileMd5(const std::string& path, FileDigest* digest,
             const std::function<bool()>& keep_going = nullptr);
// MD5 of a file read a bounded number of bytes at a time, so that a caller can spread a large
// file over many short turns (each turn one Step). One object per file; it holds the file open
// until the last byte was read or a step failed.
class FileMd5Steps {
 public:
  FileMd5Steps();
  ~FileMd5Steps();
  FileMd5Steps(FileMd5Steps&&) noexcept;
  FileMd5Steps& operator=(FileMd5Steps&&) noexcept;

  // Starts over on `path`; false when it cannot be opened.
  bool Open(const std::string& path);
  // Reads and hashes up to `max_bytes` (at least one byte); the bytes read, or -1 when the file
  // could not be read (or was not opened). Reaching the end finishes the digest.
  int64_t Step(int64_t max_bytes);
  // The whole file has been read: digest() holds its md5 and size.
  bool finished() const { return finished_; }
  const FileDigest& digest() const { return digest_; }

 private:
  struct Reader;
  bool Finish();

  std::unique_ptr<Reader> reader_;
  FileDigest digest_;
  bool finished_ = false;
};

// True when the file opens and its MD5 is `expected` (hex digits in either case).
bool FileMatchesMd5(const std::string& path, std::string_view expected);
// Creates every missing folder of `path` (the whole path is a folder); false only for "".
bool CreateDirectoryChain(const std::string& path);
// Creates the folders of the file path's folder part.
bool CreateParentFolders(const std::string& file_path);
// Deletes a folder with everything below it; a missing folder is fine.
void DeleteDirectoryTree(const std::string& folder);
bool IsDirectoryPath(const std::string& path);
// Copies `from` to a temporary name beside `to` and renames it over `to`; false on failure,
// with `to` as it was and the temporary gone.
bool CopyFileReplacing(const std::string& from, const std::string& to);
// Renames `from` to `to`, or copies (replacing, as above) and deletes `from` where a rename
// cannot work (another volume); false when the file could not be put in place.
bool MoveFileReplacing(const std::string& from, const std::string& to);
// Deletes a file or a link when one exists (never a folder, never a link's target); failures
// are ignored.
void RemoveFileIfPresent(const std::string& path);
// Every write here goes through the platform's write confinement: nothing is created,
// replaced or deleted through a symbolic link below the launcher's folders.
// True when `name` (from a version map, patch list, apply list or any other document the
// network wrote) stays inside the folder it is joined to: not empty, not absolute, no drive
// letter, no backslash or NUL byte, no empty, "." or ".." segment.
bool IsSafeRelativeName(std::string_view name);

}  // namespace version
