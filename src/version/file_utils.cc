#include "version/file_utils.h"

#include "version/md5_text.h"

#include <openssl/evp.h>

#include <algorithm>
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

struct FileMd5Steps::Reader {
  std::unique_ptr<std::FILE, FileCloser> file;
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context;
  std::vector<unsigned char> block;
};

FileMd5Steps::FileMd5Steps() = default;
FileMd5Steps::~FileMd5Steps() = default;
FileMd5Steps::FileMd5Steps(FileMd5Steps&&) noexcept = default;
FileMd5Steps& FileMd5Steps::operator=(FileMd5Steps&&) noexcept = default;

bool FileMd5Steps::Open(const std::string& path) {
  reader_.reset();
  digest_ = {};
  finished_ = false;
  auto reader = std::make_unique<Reader>();
  reader->file.reset(std::fopen(path.c_str(), "rb"));
  if (!reader->file) return false;
  reader->context.reset(EVP_MD_CTX_new());
  if (!reader->context || EVP_DigestInit_ex(reader->context.get(), EVP_md5(), nullptr) != 1)
    return false;
  reader->block.resize(kHashBlock);
  reader_ = std::move(reader);
  return true;
}

int64_t FileMd5Steps::Step(int64_t max_bytes) {
  if (!reader_) return -1;
  int64_t read = 0;
  while (!finished_ && read < std::max<int64_t>(max_bytes, 1)) {
    size_t want = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(reader_->block.size()), max_bytes - read));
    if (want == 0) want = 1;
    size_t got = std::fread(reader_->block.data(), 1, want, reader_->file.get());
    if (got > 0) {
      if (EVP_DigestUpdate(reader_->context.get(), reader_->block.data(), got) != 1) break;
      read += static_cast<int64_t>(got);
      digest_.size += static_cast<int64_t>(got);
    }
    if (got < want) {
      if (std::ferror(reader_->file.get())) break;
      if (!Finish()) break;
      return read;
    }
  }
  if (finished_ || read >= max_bytes) return read;
  reader_.reset();
  return -1;
}

bool FileMd5Steps::Finish() {
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int raw_length = 0;
  if (EVP_DigestFinal_ex(reader_->context.get(), raw, &raw_length) != 1) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(raw_length * 2);
  for (unsigned int i = 0; i < raw_length; ++i) {
    hex += kHex[raw[i] >> 4];
    hex += kHex[raw[i] & 15];
  }
  digest_.md5 = std::move(hex);
  finished_ = true;
  reader_.reset();
  return true;
}

bool FileMd5(const std::string& path, FileDigest* digest, const std::function<bool()>& keep_going) {
  FileMd5Steps steps;
  if (!steps.Open(path)) return false;
  while (!steps.finished()) {
    if (keep_going && !keep_going()) return false;
    if (steps.Step(static_cast<int64_t>(kHashBlock)) < 0) return false;
  }
  *digest = steps.digest();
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
