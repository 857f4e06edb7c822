// Files and folders as the launcher writes them: positional access for the download engine
// (received bytes go straight to their offset, with no stream buffer in between), and every
// create, rename and delete the launcher makes in its folders, confined to those folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The operating system's handle of an open file.
#if defined(_WIN32)
using NativeFileHandle = void*;
#else
using NativeFileHandle = int;
#endif

// An open file; invalid when opening failed. Opening for writing goes through the write
// confinement below.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens for reading and writing, creating the file when missing, never truncating it. False
  // with the system error code in *error.
  bool OpenReadWrite(const std::string& path, int* error);
  // Creates the file for writing, emptying it when it exists.
  bool Create(const std::string& path, int* error);
  // Opens for writing at the end, creating the file when missing.
  bool OpenAppend(const std::string& path, int* error);
  bool OpenRead(const std::string& path, int* error);
  bool IsValid() const;
  void Close();

  // Writes all of `size` bytes at `offset`. False with the system error code in *error.
  bool WriteAt(int64_t offset, const char* data, size_t size, int* error);
  // Writes all of `size` bytes at the current position (the end, when opened for appending).
  bool Write(const char* data, size_t size, int* error);
  // Reads up to `size` bytes at `offset`; the count read (0 at the end), or -1.
  int64_t ReadAt(int64_t offset, char* data, size_t size);
  // Flushes what was written to stable storage.
  bool Sync(int* error);
  // Hands the open file over to a C stream (null on failure; the file is closed either way).
  std::FILE* ReleaseToStream(const char* mode);

  NativeFileHandle native_handle() const { return handle_; }

 private:
  NativeFileHandle handle_ = kInvalid;
#if defined(_WIN32)
  static inline const NativeFileHandle kInvalid = reinterpret_cast<void*>(-1);
#else
  static constexpr NativeFileHandle kInvalid = -1;
#endif
};

// ---- Writes confined to the launcher's folders ---------------------------------------------
//
// The folders the launcher may write into (the launcher folder and the game folder) are asked
// anew for every write, so a game folder changed in the settings counts at once. A write to a
// path below one of them (the deepest, when they nest) walks the folders below it one at a
// time and never follows a symbolic link there, nor in the final name: a link planted inside
// cannot carry a write outside, and a link named like a document is replaced, never written
// through. The folders themselves are taken as configured. A path below none of them (the
// publisher's tool, tests) is used as given, except that its final name is never followed.
using WriteRoots = std::function<std::vector<std::string>()>;
void SetWriteRoots(WriteRoots roots);

// True for the error code of a write refused because its path passes a symbolic link.
bool IsLinkRefusal(int error);
// A readable text of a file error code ("a symbolic link on the way (refused)" for a refusal).
std::string FileErrorText(int error);

// Creates `path` and every missing folder above it; true when it is a folder afterwards.
bool CreateFolders(const std::string& path, int* error = nullptr);
// Renames a file over `to` (a link named `to` is replaced). Fails between volumes.
bool RenameFile(const std::string& from, const std::string& to, int* error = nullptr);
// Deletes a file or a link (never a folder, never a link's target); true when nothing is
// left under that name.
bool RemoveFile(const std::string& path, int* error = nullptr);
// Deletes a folder with everything below it; links below it are removed, never followed.
// True when nothing is left under that name.
bool RemoveTree(const std::string& path, int* error = nullptr);
// What tells one state of a plain file from another without reading it: any write, rename
// over it or replacement changes at least one member.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a plain file (a link is not followed and has none); false when there is none.
bool ReadFileStamp(const std::string& path, FileStamp* stamp);

// A C stream on a new (or emptied) file for writing; null with the code in *error.
std::FILE* CreateFileStream(const std::string& path, int* error = nullptr);
// Positions a C stream `offset` bytes from its start, with offsets of any file size (the C
// library's own seek takes a long, which is 32 bits on some systems). False on failure.
bool SeekFileStream(std::FILE* stream, int64_t offset);
// The size of the file under a C stream, leaving it positioned at its start; -1 on failure.
int64_t FileStreamSize(std::FILE* stream);

}  // namespace platform
