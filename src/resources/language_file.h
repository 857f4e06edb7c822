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
// conversion to the interface's text does.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace resources {

using LanguageFileTexts = std::map<std::string, std::string, std::less<>>;

LanguageFileTexts ParseLanguageFile(std::string_view text);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace resources
