#include "resources/resource_package.h"

#include <zip.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/file_io.h"

namespace resources {

struct ResourcePackage::Archive {
  zip_t* zip = nullptr;
  ~Archive() {
    if (zip) zip_discard(zip);
  }
};

namespace {

void Say(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

// An entry name as a message may quote it: the names come from the archive, so a long one is
// cut.
std::string Quoted(std::string_view name) {
  constexpr size_t kMaxShown = 120;
  if (name.size() <= kMaxShown) return std::string(name);
  return std::string(name.substr(0, kMaxShown)) + "...";
}

// True when every file the package can be asked for (below the top folder) declares at most
// kMaxEntryBytes. Only the central directory is read: no file is inflated.
bool DeclaredSizesFit(zip_t* zip, std::string* why) {
  const std::string_view top = std::string_view(kPackageTopFolder);
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) continue;
    const std::string_view name = stat.name;
    if (name.size() <= top.size() || !name.starts_with(top) || name[top.size()] != '/') continue;
    if (stat.size > kMaxEntryBytes) {
      Say(why, Quoted(name) + " declares " + std::to_string(stat.size) + " bytes, over the " +
                   std::to_string(kMaxEntryBytes) + "-byte limit of a package file");
      return false;
    }
  }
  return true;
}

}  // namespace

ResourcePackage::ResourcePackage() = default;
ResourcePackage::~ResourcePackage() = default;

bool ResourcePackage::OpenFile(const std::string& path, std::string* why) {
  std::lock_guard lock(mutex_);
  archive_.reset();
  int error = 0;
  // The consistency check refuses a truncated or patched-up archive at the door, so the caller
  // can fall back to another copy instead of finding holes file by file later.
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) {
    zip_error_t text;
    zip_error_init_with_code(&text, error);
    Say(why, std::string("not a sound archive (") + zip_error_strerror(&text) + ")");
    zip_error_fini(&text);
    return false;
  }
  if (!DeclaredSizesFit(zip, why)) {
    zip_discard(zip);
    return false;
  }
  archive_ = std::make_unique<Archive>();
  archive_->zip = zip;
  return true;
}

bool ResourcePackage::OpenMemory(std::span<const uint8_t> bytes, std::string* why) {
  std::lock_guard lock(mutex_);
  archive_.reset();
  if (bytes.empty()) {
    Say(why, "empty");
    return false;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (!source) {
    Say(why, "cannot be read");
    return false;
  }
  zip_error_init(&error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) Say(why, std::string("not a sound archive (") + zip_error_strerror(&error) + ")");
  zip_error_fini(&error);
  if (!zip) {
    zip_source_free(source);
    return false;
  }
  if (!DeclaredSizesFit(zip, why)) {
    zip_discard(zip);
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
    bool too_large = false;
    if (!base::ReadWholeFileUpTo(base::JoinPath(diskFolder_, *name), kMaxEntryBytes, &contents,
                                 &too_large)) {
      return std::nullopt;
    }
    return contents;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_->zip, name->c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > kMaxEntryBytes) {
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen(archive_->zip, name->c_str(), 0);
  if (!file) return std::nullopt;
  // The declared size only sizes the buffer; the bytes inflated decide, up to one past the
  // limit.
  std::string contents;
  contents.reserve(static_cast<size_t>(stat.size));
  std::vector<char> chunk(64 * 1024);
  bool ok = true;
  while (true) {
    const size_t want = std::min<size_t>(chunk.size(), kMaxEntryBytes + 1 - contents.size());
    // A damaged entry (bad inflate data, wrong checksum, a size other than the declared one)
    // fails here: it reads as missing, never as half a file.
    const zip_int64_t got = zip_fread(file, chunk.data(), want);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    contents.append(chunk.data(), static_cast<size_t>(got));
    if (contents.size() > kMaxEntryBytes) {
      ok = false;
      break;
    }
  }
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return contents;
}

}  // namespace resources
