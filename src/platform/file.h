// Positional file access for the download engine: received bytes go straight to their offset in
// the target file, with no stream buffer in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file; invalid (fd < 0) when opening failed.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;

  // Opens for reading and writing, creating the file when missing, never truncating it. False
  // with the system error code in *error.
  bool OpenReadWrite(const std::string& path, int* error);
  bool OpenRead(const std::string& path, int* error);
  bool IsValid() const { return fd_ >= 0; }
  void Close();

  // Writes all of `size` bytes at `offset`. False with the system error code in *error.
  bool WriteAt(int64_t offset, const char* data, size_t size, int* error);
  // Reads up to `size` bytes at `offset`; the count read (0 at the end), or -1.
  int64_t ReadAt(int64_t offset, char* data, size_t size);

 private:
  int fd_ = -1;
};

}  // namespace platform
