/*
 * Compares and validates md5 texts without regard to case by folding ASCII capitals to lower case.
 * It also decides whether a map entry's md5 and size allow the written file to be verified.
 */
#include "version/md5_text.h"

namespace version {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool SameMd5(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsMd5Text(std::string_view text) {
  // The required length is taken from the empty-file digest, which is 32 characters.
  if (text.size() != kEmptyFileMd5.size()) return false;
  for (char c : text) {
    char l = Lower(c);
    if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) return false;
  }
  return true;
}

bool EntryCanBeChecked(const VersionFileEntry& entry, std::string* why) {
  std::string reason;
  // The checks run in this order, and only the first one that fails supplies the reason.
  if (!IsMd5Text(entry.md5))
    reason = entry.md5.empty() ? "no md5" : "md5 \"" + entry.md5 + "\" is not a digest";
  else if (entry.size < 0)
    reason = "negative size";
  else if (entry.size > kMaxFileSize)
    reason = "size beyond 1 TiB";
  else if (entry.size == 0 && !SameMd5(entry.md5, kEmptyFileMd5))
    reason = "size 0 with the md5 of a non-empty file";
  if (reason.empty()) return true;
  // `why` may be null, and it is written only on failure.
  if (why) *why = std::move(reason);
  return false;
}

}  // namespace version
