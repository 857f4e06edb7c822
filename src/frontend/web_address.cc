#include "frontend/web_address.h"

#include <algorithm>
#include <cctype>

namespace frontend {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == lower;
         });
}

// The address as a message may quote it: it comes from the gate or a page, so a long one is cut.
std::string Quoted(std::string_view url) {
  constexpr size_t kMaxShown = 200;
  std::string shown(url.substr(0, kMaxShown));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return "\"" + shown + (url.size() > kMaxShown ? "...\"" : "\"");
}

}  // namespace

std::optional<std::string> WebViewAddressRefusal(std::string_view url, bool allow_http) {
  if (url.empty()) return std::string("no address");
  if (std::any_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
      })) {
    return Quoted(url) + " holds spaces or control characters";
  }
  std::string_view rest;
  if (StartsWithNoCase(url, "https://")) {
    rest = url.substr(8);
  } else if (StartsWithNoCase(url, "http://")) {
    if (!allow_http)
      return Quoted(url) + " is not an https address (AllowHttp in setting.json allows plain http)";
    rest = url.substr(7);
  } else {
    return Quoted(url) + " is not an https address";
  }
  // "https:///etc/passwd" and "https://\\host" name no server; the engine would guess one.
  if (rest.empty() || rest.front() == '/' || rest.front() == '\\' || rest.front() == '?' ||
      rest.front() == '#') {
    return Quoted(url) + " names no server";
  }
  return std::nullopt;
}

}  // namespace frontend
