/*
 * Turns skin attribute text into typed values: numbers, edge lists, sizes, lengths, colours,
 * flags, alignments, image specs and resolved paths. ParseInt is the numeric base, and
 * ParseNumbers, ParseLength, ParseBool and ParseImageSpec all build on it. Trim and EqualsNoCase
 * let keywords match regardless of surrounding blanks or letter case. Every function is pure, with
 * no shared state, and bad input becomes a fallback or zero rather than an error.
 */
#include "ui/toolkit/skin_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ui {
namespace {

// Each char is cast to unsigned char before isspace, because a negative char value is undefined
// behaviour there.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Splits at commas and parses each piece, so "1,,3" gives {1, 0, 3}. Empty text gives {0}, a
// trailing comma adds a 0 (the loop runs while start <= size), and at most 8 values are kept.
std::vector<int> ParseNumbers(std::string_view text) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= text.size() && out.size() < 8) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    out.push_back(ParseInt(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return out;
}

}  // namespace

int ParseInt(std::string_view text, int fallback) {
  text = Trim(text);
  // std::from_chars rejects a leading '+', so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // An out-of-range result means digits were read, so text is not empty and front() is valid.
    return text.front() == '-' ? -1000000 : 1000000;
  }
  // Only the start of the text must be a number, so "12px" gives 12 and "px" gives the fallback.
  if (ec != std::errc() || ptr == text.data()) return fallback;
  // Sizes beyond a million pixels are nonsense; clamping keeps every sum in int range.
  return static_cast<int>(std::clamp<long long>(value, -1000000, 1000000));
}

Edges ParseEdges(std::string_view text) {
  auto n = ParseNumbers(text);
  // Missing values become 0 and any past the fourth are dropped: "1,2" gives {1, 2, 0, 0}.
  n.resize(4, 0);
  return {n[0], n[1], n[2], n[3]};
}

SizeValue ParseSizeValue(std::string_view text) {
  auto n = ParseNumbers(text);
  n.resize(2, 0);
  return {std::max(0, n[0]), std::max(0, n[1])};
}

Length ParseLength(std::string_view text) {
  text = Trim(text);
  if (EqualsNoCase(text, "auto")) return Length::Auto();
  if (EqualsNoCase(text, "stretch")) return Length::Stretch();
  return Length::Fixed(std::max(0, ParseInt(text)));
}

std::optional<uint32_t> ParseColourValue(std::string_view text) {
  text = Trim(text);
  // The value must be exactly '#' plus eight characters, and the end-pointer check rejects any
  // non-hex digit among them.
  if (text.size() != 9 || text.front() != '#') return std::nullopt;
  uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool ParseBool(std::string_view text) {
  text = Trim(text);
  if (EqualsNoCase(text, "true")) return true;
  // "false" and other words are unreadable to ParseInt, so they give 0 and return false; "2"
  // returns true.
  return ParseInt(text, 0) != 0;
}

HAlign ParseHAlign(std::string_view text, HAlign fallback) {
  text = Trim(text);
  if (EqualsNoCase(text, "left")) return HAlign::kLeft;
  if (EqualsNoCase(text, "center") || EqualsNoCase(text, "hcenter")) return HAlign::kCenter;
  if (EqualsNoCase(text, "right")) return HAlign::kRight;
  return fallback;
}

VAlign ParseVAlign(std::string_view text, VAlign fallback) {
  text = Trim(text);
  if (EqualsNoCase(text, "top")) return VAlign::kTop;
  if (EqualsNoCase(text, "center") || EqualsNoCase(text, "vcenter")) return VAlign::kCenter;
  if (EqualsNoCase(text, "bottom")) return VAlign::kBottom;
  return fallback;
}

TextAlign ParseTextAlign(std::string_view text, TextAlign fallback) {
  TextAlign out = fallback;
  // Words apply in order and later ones win. "center" sets both axes, so "left center" ends
  // centred while "center left" ends left/centre.
  for (auto word : SplitWords(text, true)) {
    if (EqualsNoCase(word, "left")) out.h = HAlign::kLeft;
    if (EqualsNoCase(word, "right")) out.h = HAlign::kRight;
    if (EqualsNoCase(word, "hcenter")) out.h = HAlign::kCenter;
    if (EqualsNoCase(word, "top")) out.v = VAlign::kTop;
    if (EqualsNoCase(word, "bottom")) out.v = VAlign::kBottom;
    if (EqualsNoCase(word, "vcenter")) out.v = VAlign::kCenter;
    if (EqualsNoCase(word, "center")) out = {HAlign::kCenter, VAlign::kCenter};
  }
  return out;
}

ImageSpec ParseImageSpec(std::string_view text) {
  ImageSpec spec;
  std::string_view trimmed = Trim(text);
  // Text without a quote is taken whole as the file name, and empty text gives an empty name.
  if (trimmed.find('\'') == std::string_view::npos) {
    spec.file = std::string(trimmed);
    return spec;
  }
  // key='value' pairs; a key without a closing quote ends the list.
  size_t pos = 0;
  while (pos < trimmed.size()) {
    size_t eq = trimmed.find('=', pos);
    if (eq == std::string_view::npos) break;
    // For example, "file='a.png' fade='300'" gives file a.png with fade clamped to 255. Unknown
    // keys are skipped, and the key is trimmed of the blank left by the previous pair.
    size_t open = trimmed.find('\'', eq);
    if (open == std::string_view::npos) break;
    size_t close = trimmed.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view key = Trim(trimmed.substr(pos, eq - pos));
    std::string_view value = trimmed.substr(open + 1, close - open - 1);
    if (key == "file") spec.file = std::string(Trim(value));
    if (key == "dest") spec.dest = ParseEdges(value);
    if (key == "source") spec.source = ParseEdges(value);
    if (key == "corner") spec.corner = ParseEdges(value);
    // An unreadable fade keeps full opacity (255).
    if (key == "fade") spec.fade = std::clamp(ParseInt(value, 255), 0, 255);
    pos = close + 1;
  }
  return spec;
}

std::vector<std::string_view> SplitWords(std::string_view text, bool commas) {
  std::vector<std::string_view> out;
  size_t i = 0;
  auto is_sep = [commas](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || (commas && c == ',');
  };
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Accepts both '/' and '\' as separators and joins with '/'. For example, "themes/default" with
// "../x.png" gives "themes/x.png". Empty segments, such as one from a leading slash, are skipped.
std::string ResolveRelative(std::string_view base, std::string_view name) {
  std::vector<std::string_view> parts;
  auto push = [&parts](std::string_view path) {
    size_t start = 0;
    // The loop runs while start <= size so that the segment after the last slash is read; start
    // then passes size and the loop ends.
    while (start <= path.size()) {
      size_t slash = path.find_first_of("/\\", start);
      if (slash == std::string_view::npos) slash = path.size();
      std::string_view seg = path.substr(start, slash - start);
      if (seg == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!seg.empty() && seg != ".") {
        parts.push_back(seg);
      }
      start = slash + 1;
    }
  };
  push(base);
  push(name);
  std::string out;
  for (auto p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

}  // namespace ui
