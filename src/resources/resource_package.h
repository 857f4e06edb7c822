// The resource package: the ZIP archive of skins, images, language files and channel files,
// all below its top folder "resources/". One package is open at a time, from a file or from
// memory; with none open, the same relative paths are read from the disk below the
// "resources" folder of the launcher folder.
//
// Threads: used on thread 0 (the toolkit, the language table, the channel configuration). The
// archive handle is not shareable, so every call takes the package's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace resources {

inline constexpr char kPackageTopFolder[] = "resources";

// The most bytes one file of the package may hold (inflated). The packed theme's largest file
// is a 27 KB image and the whole tree 330 KB; 16 MiB still holds the main window's backdrop at
// twice its size as raw RGBA pixels (1340 x 750 x 4 x 4 bytes), so no real image comes near it,
// while a package that claims or inflates to gigabytes costs at most this much memory per read.
inline constexpr uint64_t kMaxEntryBytes = uint64_t{16} << 20;

class ResourcePackage {
 public:
  ResourcePackage();
  ~ResourcePackage();
  ResourcePackage(const ResourcePackage&) = delete;
  ResourcePackage& operator=(const ResourcePackage&) = delete;

  // Opens the archive at `path` (closing the open one first). False, with nothing open and the
  // reason in *why, when the file is missing or not a readable archive, or when a file below
  // "resources/" declares more than kMaxEntryBytes: such a package is refused whole at the
  // door, so the launcher can fall back to another copy instead of failing file by file.
  bool OpenFile(const std::string& path, std::string* why = nullptr);
  // Opens an archive held in memory (closing the open one first), with the same checks. The
  // bytes are not copied: they must outlive the package (the launcher passes the copy inside
  // its executable).
  bool OpenMemory(std::span<const uint8_t> bytes, std::string* why = nullptr);
  void Close();
  bool IsOpen() const;

  // Where the paths are read from when no package is open: "<folder>/resources/...". Default
  // "." (the launcher folder is the current directory).
  void SetDiskFolder(std::string folder);

  // The bytes of `relative_path` below "resources/" ("lang/en.ini",
  // "themes/default/global.xml"), from the open package, or from the disk when none is open.
  // "\" counts as "/", "." segments are skipped and ".." climbs; a path that climbs above
  // "resources/" or names nothing gives nullopt. So does a file of more than kMaxEntryBytes:
  // the bytes actually inflated are counted (never the size the archive declares), and the
  // read stops one byte past the limit.
  std::optional<std::string> Read(std::string_view relative_path) const;

  // The path inside the package ("resources/...") of a relative path; nullopt when it climbs
  // above the top folder or is empty.
  static std::optional<std::string> NormalizePath(std::string_view relative_path);

 private:
  struct Archive;
  mutable std::mutex mutex_;
  std::unique_ptr<Archive> archive_;
  std::string diskFolder_ = ".";
};

}  // namespace resources
