// Attribute values of the skin files: rectangles, lengths, colours, alignment and image specs.
// Free of Qt so that the skin reader can be fuzzed and tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// left,top,right,bottom; shorter lists leave the rest 0; unreadable numbers count as 0.
struct Edges {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Edges&) const = default;
};
Edges ParseEdges(std::string_view text);

struct SizeValue {
  int width = 0;
  int height = 0;
  bool operator==(const SizeValue&) const = default;
};
// "width,height".
SizeValue ParseSizeValue(std::string_view text);

// A width or height: a number of pixels, "auto" (the content's size) or "stretch" (a share of the
// space left by the siblings).
struct Length {
  enum class Kind { kFixed, kAuto, kStretch };
  Kind kind = Kind::kStretch;
  int value = 0;
  static Length Fixed(int v) { return {Kind::kFixed, v}; }
  static Length Auto() { return {Kind::kAuto, 0}; }
  static Length Stretch() { return {Kind::kStretch, 0}; }
  bool operator==(const Length&) const = default;
};
Length ParseLength(std::string_view text);

// "#" and eight hexadecimal digits, alpha first; nullopt for anything else.
std::optional<uint32_t> ParseColourValue(std::string_view text);

// "true" (any case) or a non-zero number.
bool ParseBool(std::string_view text);

// A decimal number clamped to a sane range; `fallback` when unreadable.
int ParseInt(std::string_view text, int fallback = 0);

enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };
HAlign ParseHAlign(std::string_view text, HAlign fallback);
VAlign ParseVAlign(std::string_view text, VAlign fallback);

// Text alignment: words such as "left", "right", "hcenter", "top", "bottom", "vcenter",
// "center", separated by blanks or commas. Words absent keep the fallback.
struct TextAlign {
  HAlign h = HAlign::kLeft;
  VAlign v = VAlign::kCenter;
  bool operator==(const TextAlign&) const = default;
};
TextAlign ParseTextAlign(std::string_view text, TextAlign fallback);

// A state image: a plain file name, or keyed values in single quotes:
// file='a.png' dest='0,0,10,10' source='..' corner='4,4,4,4' fade='128'.
struct ImageSpec {
  std::string file;
  std::optional<Edges> dest;    // target rectangle inside the control (left,top,right,bottom)
  std::optional<Edges> source;  // part of the image file
  Edges corner;                 // nine-grid border widths
  int fade = 255;               // alpha 0-255
  bool operator==(const ImageSpec&) const = default;
};
// Empty file name for an empty value.
ImageSpec ParseImageSpec(std::string_view text);

// Splits at blanks (and commas when `commas`), dropping empty pieces.
std::vector<std::string_view> SplitWords(std::string_view text, bool commas = false);

// Joins `name` to the folder `base` with "/" and resolves "." and ".." segments; a ".." above
// the start is dropped, so a skin can never name a file outside the resource tree.
std::string ResolveRelative(std::string_view base, std::string_view name);

}  // namespace ui
