/*
 * Checks a language file in two passes and reports each departure from the format as a line of
 * text. ParseLangFile first notes a byte-order mark. It then walks the whole buffer as UTF-8 and
 * gives up at the first invalid sequence. Next it flags carriage returns and a missing final line
 * feed. Only then does it split lines into KEY=value entries, recording faults with their line
 * number and good entries in the map. Placeholders works on a single value and lists its "%" and
 * "{p" sequences, sorted, so that two values can be compared.
 */
#include "lang_file_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace langcheck {
namespace {

// Length of the valid UTF-8 sequence at `s[i]`, 0 when it is not one (overlong forms,
// surrogates and code points above U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  // Bytes are read as unsigned so that comparisons with 0x80 and above hold whatever the
  // signedness of char.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // Lead bytes 0xC0 and 0xC1 fall to the else branch because they only start overlong two-byte
  // forms. Bytes 0xF5 and up fall there too because they would exceed U+10FFFF, as do the
  // continuation bytes 0x80 to 0xBF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the buffer is invalid rather than read past the end.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. For "\xED\xA0\x80", cp goes 0xD, then 0x360, then
    // 0xD800, which the surrogate test below rejects.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // kMin[n] is the smallest code point that needs n bytes, and anything lower was encoded longer
  // than necessary. Entries 0 and 1 are never read, since n is 2 to 4 here.
  constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Only upper-case ASCII letters, digits and underscore are allowed, so a lower-case key is a
// fault.
bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Tab and line feed count as control characters here. Bytes of multi-byte UTF-8 sequences are all
// 0x80 or above and pass.
bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; });
}

bool BlankAtAnEnd(std::string_view s) {
  return !s.empty() && (s.front() == ' ' || s.back() == ' ');
}

}  // namespace

LangFile ParseLangFile(std::string_view bytes) {
  LangFile file;
  auto fault = [&](size_t line, const std::string& what) {
    file.problems.push_back(line == 0 ? what : "line " + std::to_string(line) + ": " + what);
  };
  // The mark is reported but not skipped, so the first line's key also starts with those bytes and
  // fails the key check.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") fault(0, "starts with a byte-order mark");
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = Utf8SequenceLength(bytes, i);
    if (n == 0) {
      fault(0, "invalid UTF-8 at byte " + std::to_string(i));
      // Stopping here leaves entries empty, and no line-level problem is reported for such a file.
      return file;  // the rest cannot be read as text
    }
    i += n;
  }
  // Reported once for the whole file. The line loop still strips a trailing carriage return, so
  // the other checks see the line without it.
  if (bytes.find('\r') != std::string_view::npos) fault(0, "has a carriage return");
  if (!bytes.empty() && bytes.back() != '\n') fault(0, "last line does not end in a line feed");

  // Blank and comment lines are counted too, so the reported numbers match the file's own line
  // numbers.
  size_t line_no = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    // When the last line has no line feed, end is the size and start becomes size + 1, which ends
    // the loop.
    start = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      fault(line_no, "neither a comment nor KEY=value");
      continue;
    }
    // A second "=" makes the line a fault and skips it, so no entry is kept for its key.
    if (line.find('=', eq + 1) != std::string_view::npos) {
      fault(line_no, "more than one \"=\" (the reader ignores the whole line)");
      continue;
    }
    const std::string key(line.substr(0, eq));
    const std::string_view value = line.substr(eq + 1);
    if (key.empty() || !std::all_of(key.begin(), key.end(), IsKeyChar)) {
      fault(line_no, "key \"" + key + "\" is not made of A-Z, 0-9 and _");
      continue;
    }
    if (value.empty()) fault(line_no, key + " has an empty text");
    if (BlankAtAnEnd(value)) fault(line_no, key + " has a blank at an end (the reader drops it)");
    if (HasControl(value)) fault(line_no, key + " holds a control character");
    // emplace keeps the first value of a repeated key, and the repeat is reported at its own later
    // line.
    if (!file.entries.emplace(key, std::string(value)).second) {
      fault(line_no, key + " appears twice");
    }
  }
  return file;
}

std::vector<std::string> Placeholders(std::string_view value) {
  std::vector<std::string> found;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%') {
      // "%ls" is taken whole, and the index skips its two remaining characters.
      if (value.substr(i, 3) == "%ls") {
        found.emplace_back("%ls");
        i += 2;
      } else {
        // Any other percent sign is taken with the one character after it, or alone at the end.
        // "100% done" gives "% " and "ends in %" gives "%".
        const size_t len = i + 1 < value.size() ? 2 : 1;
        found.emplace_back(value.substr(i, len));
        i += len - 1;
      }
    } else if (value[i] == '{' && value.substr(i, 2) == "{p") {
      const size_t close = value.find('}', i);
      if (close != std::string_view::npos) {
        found.emplace_back(value.substr(i, close - i + 1));
        i = close;
      }
    }
  }
  // Sorting makes the comparison ignore order, so a translation may place {p1} and {p2} in a
  // different order than English.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace langcheck
