// The addresses the launcher's web view may show.
#include "frontend/web_address.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace frontend {
namespace {

TEST(WebAddressTest, HttpsAlwaysPlainHttpOnlyWhenAllowedNothingElse) {
  struct Case {
    const char* url;
    bool allowed;            // without AllowHttp
    bool allowed_with_http;  // with AllowHttp
  };
  const std::array<Case, 20> kCases = {{
      {"https://news.example/a?k=1&lang=ja", true, true},
      {"HTTPS://news.example/", true, true},
      {"https://127.0.0.1:8443/page.html", true, true},
      {"http://news.example/a", false, true},
      {"HtTp://news.example/a", false, true},
      // Local files, inline pages and scripts never reach the view.
      {"file:///etc/passwd", false, false},
      {"FILE:///home/player/.ssh/id_ed25519", false, false},
      {"data:text/html,<script>alert(1)</script>", false, false},
      {"javascript:alert(document.cookie)", false, false},
      {"about:blank", false, false},
      {"view-source:https://news.example/", false, false},
      {"blob:https://news.example/1234", false, false},
      {"ftp://news.example/", false, false},
      {"qrc:/page.html", false, false},
      // Addresses the engine would rewrite before loading.
      {" https://news.example/", false, false},
      {"java\tscript:alert(1)", false, false},
      {"https://news.example/\nx", false, false},
      // No server named.
      {"https://", false, false},
      {"https:///etc/passwd", false, false},
      {"http:", false, false},
  }};
  for (const Case& c : kCases) {
    EXPECT_EQ(!WebViewAddressRefusal(c.url, false), c.allowed) << c.url;
    EXPECT_EQ(!WebViewAddressRefusal(c.url, true), c.allowed_with_http) << c.url;
  }
}

TEST(WebAddressTest, TheRefusalNamesTheAddressAndStaysShort) {
  const auto why = WebViewAddressRefusal("file:///etc/passwd", false);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("\"file:///etc/passwd\""), std::string::npos) << *why;
  const auto plain = WebViewAddressRefusal("http://news.example/", false);
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->find("AllowHttp"), std::string::npos) << *plain;
  // A page may hand over an address of any length and with any bytes.
  const auto huge = WebViewAddressRefusal("data:" + std::string(1 << 20, 'x') + "\x01", false);
  ASSERT_TRUE(huge);
  EXPECT_LT(huge->size(), 300u);
  EXPECT_EQ(huge->find('\x01'), std::string::npos);
}

}  // namespace
}  // namespace frontend
