#include "version/file_utils.h"

#include "version/md5_text.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/file_io.h"
#include "platform/file.h"

namespace version {
namespace {

namespace fs = std::filesystem;

// Large reads keep hashing close to disk speed; the digest does not depend on the block size.
constexpr size_t kHashBlock = 1 << 20;
constexpr size_t kCopyBlock = 1 << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool FileMd5(const std::string& path, FileDigest* digest, const std::function<bool()>& keep_going) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return false;
  std::vector<unsigned char> block(kHashBlock);
  int64_t total = 0;
  for (;;) {
    if (keep_going && !keep_going()) return false;
    size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got > 0) {
      if (EVP_DigestUpdate(context.get(), block.data(), got) != 1) return false;
      total += static_cast<int64_t>(got);
    }
    if (got < block.size()) {
      if (std::ferror(file.get())) return false;
      break;
    }
  }
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int raw_length = 0;
  if (EVP_DigestFinal_ex(context.get(), raw, &raw_length) != 1) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(raw_length * 2);
  for (unsigned int i = 0; i < raw_length; ++i) {
    hex += kHex[raw[i] >> 4];
    hex += kHex[raw[i] & 15];
  }
  digest->md5 = std::move(hex);
  digest->size = total;
  return true;
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  // The copy goes to a new name beside the target and is renamed over it: a full disk or a
  // crash in the middle leaves the old file whole, never a truncated one, and a link named like
  // the target is replaced instead of written through.
  platform::File source;
  if (!source.OpenRead(from, nullptr)) return false;
  std::string temp = base::TemporaryNameFor(to);
  platform::File out;
  if (!out.Create(temp, nullptr)) return false;
  std::vector<char> block(kCopyBlock);
  bool copied = true;
  for (int64_t offset = 0;;) {
    int64_t got = source.ReadAt(offset, block.data(), block.size());
    if (got < 0 ||
        (got > 0 && !out.WriteAt(offset, block.data(), static_cast<size_t>(got), nullptr))) {
      copied = false;
      break;
    }
    if (got == 0) break;
    offset += got;
  }
  out.Close();
  if (copied && platform::RenameFile(temp, to)) return true;
  platform::RemoveFile(temp);
  return false;
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  int error = 0;
  if (platform::RenameFile(from, to, &error)) return true;
  // A refused path stays refused for a copy too; anything else (another volume) is copied.
  if (platform::IsLinkRefusal(error) || !CopyFileReplacing(from, to)) return false;
  platform::RemoveFile(from);
  return true;
}

void RemoveFileIfPresent(const std::string& path) {
  platform::RemoveFile(path);
}

bool FileMatchesMd5(const std::string& path, std::string_view expected) {
  FileDigest digest;
  return FileMd5(path, &digest) && SameMd5(digest.md5, expected);
}

bool CreateDirectoryChain(const std::string& path) {
  if (path.empty()) return false;
  // Failures are left to whoever writes into the folder next: that write reports them.
  platform::CreateFolders(path);
  return true;
}

bool CreateParentFolders(const std::string& file_path) {
  fs::path parent = fs::path(file_path).parent_path();
  if (parent.empty()) return true;
  return platform::CreateFolders(parent.string());
}

void DeleteDirectoryTree(const std::string& folder) {
  if (folder.empty()) return;
  platform::RemoveTree(folder);
}

bool IsDirectoryPath(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return false;
  return fs::is_directory(absolute, ec);
}

bool IsSafeRelativeName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  // "C:" anywhere at the start is a drive on the other desktop system; refuse it everywhere so a
  // map is valid or invalid on every system alike.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
    return false;
  }
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view segment =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace version
