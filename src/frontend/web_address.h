// Which addresses the launcher's web view may show: the news page the gate names or
// setting.json's ActivityURL, and every address the page itself goes to (links, redirects,
// frames, scripts). A page in the launcher's window runs script with the player's trust, so it
// comes only from a server that proved its name: https, or plain http where setting.json sets
// AllowHttp (a test server on a trusted network). Local files, data: and javascript: addresses
// and every other scheme are refused, as are addresses with spaces or control characters (the
// engine would drop or rewrite those, so the address shown would not be the one judged).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace frontend {

// Why the web view may not show `url`, or nullopt when it may.
std::optional<std::string> WebViewAddressRefusal(std::string_view url, bool allow_http);

}  // namespace frontend
