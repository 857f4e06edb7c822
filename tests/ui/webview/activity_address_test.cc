/*
 * Checks how ActivityPageAddress picks a page address. A non-empty local address comes back
 * unchanged. Otherwise the activity address gets a lang parameter from the code, with "en" when
 * the code is empty. An empty activity address stays empty.
 */
#include <array>

#include <gtest/gtest.h>

#include "ui/webview/activity_view.h"

namespace ui {
namespace {

TEST(ActivityAddressTest, LocalOverrideUnchangedElseGateAddressWithLanguage) {
  struct Case {
    const char* local;
    const char* activity;
    const char* code;
    const char* expected;
  };
  constexpr std::array kCases = {
      Case{"http://127.0.0.1/news?x=1", "https://gate/a?k=1", "ja", "http://127.0.0.1/news?x=1"},
      Case{"", "https://gate/a?k=1", "ja", "https://gate/a?k=1&lang=ja"},
      Case{"", "https://gate/a?k=1", "", "https://gate/a?k=1&lang=en"},
      Case{"", "", "de", ""},  // the gate has not answered: nothing to load
  };
  // Every field is streamed on failure, so a failing case names itself.
  for (const Case& c : kCases) {
    EXPECT_EQ(ActivityPageAddress(c.local, c.activity, c.code), c.expected)
        << c.local << " | " << c.activity << " | " << c.code;
  }
}

}  // namespace
}  // namespace ui
