// The speed fields' two rules: what typing shows and what leaving stores.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ui/windows/speed_input.h"

namespace ui::setting_components {
namespace {

TEST(SpeedInput, TypingCapsAndLeavingClamps) {
  struct Case {
    const char* text;
    const char* shown_while_typing;
    int32_t stored;
  };
  const std::array<Case, 12> cases{{
      {"", "", 100},
      {"0", "0", 100},
      {"5", "5", 100},
      {"99", "99", 100},
      {"100", "100", 100},
      {"0100", "100", 100},
      {"4096", "4096", 4096},
      {"10240", "10240", 10240},
      {"10241", "10240", 10240},
      {"20000", "10240", 10240},
      // Too long for any integer: above the cap, never wrapped round to a small number.
      {"99999999999999999999999", "10240", 10240},
      {"18446744073709551617", "10240", 10240},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CapTypedSpeed(c.text), c.shown_while_typing);
    EXPECT_EQ(CommittedSpeed(c.text), c.stored);
    // What typing shows stores the same as what was typed.
    EXPECT_EQ(CommittedSpeed(CapTypedSpeed(c.text)), c.stored);
  }
}

}  // namespace
}  // namespace ui::setting_components
