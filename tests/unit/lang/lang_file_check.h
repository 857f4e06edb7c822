// Reads a language file the way the package's reader does and lists every way it departs from
// the format the launcher ships: anything here would load differently from how it reads.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace langcheck {

struct LangFile {
  std::map<std::string, std::string> entries;  // key -> raw value (with \n still two characters)
  std::vector<std::string> problems;           // one line of text per fault, with the line number
};

// Checks the encoding (UTF-8, no byte-order mark, LF only) and that every line is a comment
// (";"), or KEY=value with exactly one "=", a key of upper-case letters, digits and "_", a value
// that is not empty, has no blank at either end and no control character, and a key seen once.
LangFile ParseLangFile(std::string_view bytes);

// The placeholders the code fills in a value, sorted: "%ls", "%s", "{p1}", "{p2}". Any other
// "%" sequence is returned as well ("%d", "%" at the end), so that a stray percent sign in a
// format text shows up as a difference from English.
std::vector<std::string> Placeholders(std::string_view value);

}  // namespace langcheck
