/*
 * Turns language file text into a sorted key-to-text map and repairs invalid UTF-8.
 * ParseLanguageFile drops a leading byte-order mark, walks the text line by line, trims with Trim,
 * and keeps only lines with exactly one "=" whose key and value fit the size limits. Key and value
 * pass through ValidUtf8, which copies each sequence Utf8SequenceLength accepts and writes U+FFFD
 * for each byte it rejects.
 */
#include "resources/language_file.h"

#include <algorithm>
#include <vector>

namespace resources {
namespace {

// The UTF-8 encoding of U+FEFF.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Tab and CR are below 30, so they go too; bytes 30 and 31 stay, and bytes from 0x80 up stay, so a
// leading UTF-8 character is kept.
bool IsLeadingJunk(unsigned char c) {
  return c == ' ' || c < 30;
}

// Only ASCII white space is removed at the end, which also takes the CR of a CRLF line.
bool IsTrailingSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsLeadingJunk(static_cast<unsigned char>(text[first]))) ++first;
  size_t last = text.size();
  while (last > first && IsTrailingSpace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// Length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one (overlong
// forms, surrogates and values above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t value;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would exceed
  // U+10FFFF, so both fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800, a
  // surrogate; both give 0.
  if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      // Only the one bad byte is replaced before scanning resumes, so "A\xFFB" becomes "A",
      // U+FFFD, "B", and each stray continuation byte gets its own U+FFFD.
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

LanguageFileTexts ParseLanguageFile(std::string_view text, std::vector<OversizedText>* oversized) {
  LanguageFileTexts texts;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(3);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    // The comment test comes after trimming, so a ";" preceded by blanks still marks a comment.
    if (line.empty() || line.front() == ';') continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || line.find('=', equals + 1) != std::string_view::npos)
      continue;
    std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    if (key.empty() || key.size() > kMaxKeyBytes) continue;
    std::string valid_key = ValidUtf8(key);
    // Replacement can grow the key, since each bad byte becomes three; a 200-byte key of invalid
    // bytes turns into 600 bytes and is dropped.
    if (valid_key.size() > kMaxKeyBytes) continue;
    // The raw length is looked at first, so a huge text is never converted.
    std::string valid_value = value.size() <= kMaxTextBytes ? ValidUtf8(value) : std::string();
    // Both sizes are checked: a value of 2,000 invalid bytes is under the limit raw but becomes
    // 6,000 bytes after conversion.
    if (value.size() > kMaxTextBytes || valid_value.size() > kMaxTextBytes) {
      // Like any line that is no entry, it leaves an earlier entry of the key as it was.
      if (oversized) oversized->push_back({valid_key, std::max(value.size(), valid_value.size())});
      continue;
    }
    // A later line with the same key replaces the earlier text.
    texts.insert_or_assign(std::move(valid_key), std::move(valid_value));
  }
  return texts;
}

}  // namespace resources
