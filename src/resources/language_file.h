// The language file format: UTF-8 text, one "KEY=text" entry per line.
//
// Per line (lines end in LF; a CR before it is tolerated): leading blanks and control
// characters below 30 are dropped, trailing white space is dropped, empty lines and comments
// (";...", whatever they hold) are skipped. The line is split at every "="; only a line of
// exactly two parts is an entry, so lines without "=" and lines with several "=" are ignored. Key
// and value are trimmed the same way; an empty key is no entry. A later entry of a key replaces an
// earlier one.
//
// Beyond the format: a byte-order mark at the start is skipped (editors add one; it would
// otherwise glue itself to the first key), and bytes that are not UTF-8 become U+FFFD, as the
// conversion to the interface's text does. A key longer than kMaxKeyBytes or a text longer
// than kMaxTextBytes (counted after that conversion) is no entry.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

// The longest text a language entry may have. The longest of the shipped files is under 400
// bytes (a Thai sentence); 4 KiB is ten times that, holds some 1,300 CJK characters, more than
// the largest dialog can show, and bounds what a front end prints each time it shows the text
// (the console shows some texts several times a run, so a huge one multiplied into hundreds of
// megabytes of output).
inline constexpr size_t kMaxTextBytes = 4096;
// The longest key: real keys are identifiers of under 50 bytes.
inline constexpr size_t kMaxKeyBytes = 256;

using LanguageFileTexts = std::map<std::string, std::string, std::less<>>;

// The entries of a language file. Entries refused for their size are left out; `oversized`,
// when given, receives the keys of refused texts (keys that are themselves too long are not
// named) and the number of bytes each text had.
struct OversizedText {
  std::string key;
  size_t bytes = 0;
  bool operator==(const OversizedText&) const = default;
};
LanguageFileTexts ParseLanguageFile(std::string_view text,
                                    std::vector<OversizedText>* oversized = nullptr);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace resources
