// The balloon notice record another process sends: fields by their fixed places, UTF-16 texts
// ended by a zero unit or by their field's end, the window handle at its offset.
#include "model/balloon_notice.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace model {
namespace {

std::string Units(size_t count, const char* unit_utf8) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += unit_utf8;
  return text;
}

TEST(BalloonNoticeTest, RecordsReadBackAsWritten) {
  struct Case {
    const char* name;
    BalloonNotice written;
    BalloonNotice read;
  };
  const std::string emoji = "\xF0\x9F\x8C\x8A";  // two UTF-16 units
  const std::array<Case, 6> cases = {{
      {"plain", {"Update", "Ready to play", "/tmp/ding.wav", 0x1122334455667788u}, {}},
      {"Japanese and a pair",
       {"\xE6\x9B\xB4\xE6\x96\xB0", "\xE5\xAE\x8C\xE4\xBA\x86 " + emoji, "", 1},
       {}},
      {"empty", {}, {}},
      {"a title filling its field but the zero unit", {Units(63, "a"), "t", "", 0}, {}},
      {"a title one unit too long is cut",
       {Units(64, "a"), "", "", 0},
       {Units(63, "a"), "", "", 0}},
      {"a cut never splits a pair",
       {Units(62, "a") + emoji, "", "", 0},
       {Units(62, "a"), "", "", 0}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = MakeBalloonRecord(c.written);
    ASSERT_EQ(record.size(), kBalloonRecordSize);
    const auto notice = ParseBalloonNotice(record);
    ASSERT_TRUE(notice.has_value());
    const BalloonNotice& expected =
        c.read.title.empty() && c.read.text.empty() ? c.written : c.read;
    EXPECT_EQ(*notice, expected);
  }
}

TEST(BalloonNoticeTest, FieldsAndHandleSitAtTheirPlaces) {
  std::string record(kBalloonRecordSize + 16, '\0');  // longer records are read too
  // Title "T" without a zero unit anywhere in its field: the field's end ends it.
  for (size_t i = 0; i < kBalloonTitleUnits; ++i) record[2 * i] = 'T';
  // Text "hi", then garbage after the zero unit.
  record[128] = 'h';
  record[130] = 'i';
  record[134] = 'x';
  // A lone high surrogate in the sound path.
  record[640] = '\x00';
  record[641] = '\xD8';
  record[kBalloonWindowOffset] = '\x01';
  record[kBalloonWindowOffset + 7] = '\x80';
  const auto notice = ParseBalloonNotice(record);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->title, std::string(kBalloonTitleUnits, 'T'));
  EXPECT_EQ(notice->text, "hi");
  EXPECT_EQ(notice->sound, "\xEF\xBF\xBD");
  EXPECT_EQ(notice->window, 0x8000000000000001u);
}

TEST(BalloonNoticeTest, ShortRecordsAreRefused) {
  for (size_t size : {size_t{0}, size_t{1}, kBalloonWindowOffset, kBalloonRecordSize - 1}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(ParseBalloonNotice(std::string(size, 'a')).has_value());
  }
}

}  // namespace
}  // namespace model
