#include "resources/resource_package.h"

#include <zip.h>

#include <vector>

#include "base/file_io.h"

namespace resources {

struct ResourcePackage::Archive {
  zip_t* zip = nullptr;
  ~Archive() {
    if (zip) zip_discard(zip);
  }
};

ResourcePackage::ResourcePackage() = default;
ResourcePackage::~ResourcePackage() = default;

ResourcePackage& ResourcePackage::Instance() {
  static ResourcePackage package;
  return package;
}

bool ResourcePackage::OpenFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  archive_.reset();
  int error = 0;
  // The consistency check refuses a truncated or patched-up archive at the door, so the caller
  // can fall back to another copy instead of finding holes file by file later.
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) return false;
  archive_ = std::make_unique<Archive>();
  archive_->zip = zip;
  return true;
}

bool ResourcePackage::OpenMemory(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  archive_.reset();
  if (bytes.empty()) return false;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (!source) return false;
  zip_error_init(&error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!zip) {
    zip_source_free(source);
    return false;
  }
  archive_ = std::make_unique<Archive>();
  archive_->zip = zip;
  return true;
}

void ResourcePackage::Close() {
  std::lock_guard lock(mutex_);
  archive_.reset();
}

bool ResourcePackage::IsOpen() const {
  std::lock_guard lock(mutex_);
  return archive_ != nullptr;
}

void ResourcePackage::SetDiskFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  diskFolder_ = folder.empty() ? std::string(".") : std::move(folder);
}

std::optional<std::string> ResourcePackage::NormalizePath(std::string_view relative_path) {
  std::vector<std::string> segments;
  size_t at = 0;
  while (at <= relative_path.size()) {
    size_t end = relative_path.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = relative_path.size();
    std::string_view segment = relative_path.substr(at, end - at);
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.emplace_back(segment);
    }
    at = end + 1;
  }
  if (segments.empty()) return std::nullopt;
  std::string path = kPackageTopFolder;
  for (const std::string& segment : segments) path += "/" + segment;
  return path;
}

std::optional<std::string> ResourcePackage::Read(std::string_view relative_path) const {
  std::optional<std::string> name = NormalizePath(relative_path);
  if (!name) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!archive_) {
    std::string contents;
    if (!base::ReadWholeFile(base::JoinPath(diskFolder_, *name), &contents)) return std::nullopt;
    return contents;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_->zip, name->c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen(archive_->zip, name->c_str(), 0);
  if (!file) return std::nullopt;
  std::string contents(static_cast<size_t>(stat.size), '\0');
  size_t done = 0;
  bool ok = true;
  while (done < contents.size()) {
    zip_int64_t got = zip_fread(file, contents.data() + done, contents.size() - done);
    if (got <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(got);
  }
  // A damaged entry (bad inflate data, wrong checksum) reads as missing, never as half a file.
  char extra;
  if (ok && zip_fread(file, &extra, 1) != 0) ok = false;
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return contents;
}

}  // namespace resources
