#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "download/resume_file.h"
#include "test_process.h"

namespace download {
namespace {

TEST(PlanSegmentsTest, CutsThirtyTwoMibPiecesWithAShortLastOne) {
  struct Case {
    int64_t size;
    std::vector<std::pair<int64_t, int64_t>> ranges;  // empty: only count and last checked
    size_t count;
  };
  const std::array<Case, 8> cases{{
      {1, {{0, 0}}, 1},
      {33554432, {{0, 33554431}}, 1},
      {33554433, {{0, 33554431}, {33554432, 33554432}}, 2},
      {67108864, {{0, 33554431}, {33554432, 67108863}}, 2},
      {2147483647, {}, 64},
      // Past the 32-bit limits: offsets keep counting, segments stay 32 MiB.
      {2147483649, {}, 65},
      {4294967297, {}, 129},
      {4831838208, {}, 144},  // 4.5 GiB
  }};
  for (const Case& c : cases) {
    auto plan = PlanSegments(c.size);
    ASSERT_EQ(plan.size(), c.count) << c.size;
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].index, static_cast<int32_t>(i));
      EXPECT_EQ(plan[i].begin, static_cast<int64_t>(i) * kSegmentSize) << c.size;
      if (i + 1 < plan.size()) {
        EXPECT_EQ(plan[i].end, plan[i + 1].begin - 1) << c.size;
      }
      if (i < c.ranges.size()) {
        EXPECT_EQ(plan[i].begin, c.ranges[i].first);
        EXPECT_EQ(plan[i].end, c.ranges[i].second);
      }
    }
    EXPECT_EQ(plan.back().end, c.size - 1);
  }
  EXPECT_TRUE(PlanSegments(0).empty());
}

TEST(ResumeFileTest, WritesMembersInKeyOrderWithTabs) {
  EXPECT_EQ(ResumeFileText("ab", {{1, 5, 9}}),
            "{\n\t\"infoList\" : \n\t[\n\t\t{\n\t\t\t\"begin\" : 5,\n\t\t\t\"end\" : 9,\n"
            "\t\t\t\"index\" : 1\n\t\t}\n\t],\n\t\"md5\" : \"ab\"\n}");
}

TEST(ResumeFileTest, ParsesOnlyUsableRecords) {
  struct Case {
    const char* name;
    std::string text;
    ResumeParse expected;
    size_t segments;
  };
  const std::array<Case, 12> cases{{
      {"no segment at all", R"({"md5":"m","infoList":[]})", ResumeParse::kStale, 0},
      {"valid", ResumeFileText("m", {{0, 10, 99}, {1, 100, 199}}), ResumeParse::kSegments, 2},
      {"finished skipped", ResumeFileText("m", {{0, 100, 99}, {1, 150, 199}}),
       ResumeParse::kSegments, 1},
      {"all finished", ResumeFileText("m", {{0, 100, 99}, {1, 200, 199}}), ResumeParse::kFinished,
       0},
      {"other md5", ResumeFileText("n", {{0, 0, 9}}), ResumeParse::kStale, 0},
      {"same md5 in upper case", ResumeFileText("M", {{0, 0, 9}}), ResumeParse::kSegments, 1},
      {"md5 not a string", R"({"md5":1,"infoList":[]})", ResumeParse::kStale, 0},
      {"list not an array", R"({"md5":"m","infoList":{}})", ResumeParse::kStale, 0},
      {"not json", "{\"md5\":", ResumeParse::kUnusable, 0},
      {"outside the file", ResumeFileText("m", {{0, 150, 250}, {1, -5, 3}}), ResumeParse::kStale,
       0},
      {"index twice", ResumeFileText("m", {{0, 0, 9}, {0, 20, 29}}), ResumeParse::kSegments, 1},
      {"any member order", R"({"infoList":[{"index":2,"end":5,"begin":1}],"md5":"m"})",
       ResumeParse::kSegments, 1},
  }};
  for (const Case& c : cases) {
    std::vector<Segment> segments;
    EXPECT_EQ(ParseResumeFile(c.text, "m", 200, &segments), c.expected) << c.name;
    EXPECT_EQ(segments.size(), c.segments) << c.name;
  }
}

// Offsets past 2^31 and 2^32 are written and read back as they are.
TEST(ResumeFileTest, RecordsOfFilesBeyondFourGibRoundTrip) {
  constexpr int64_t kSize = 4831838208;  // 4.5 GiB
  const std::vector<Segment> left{{64, 2147483648 + 5, 2181038079}, {143, 4798283776, kSize - 1}};
  const std::string text = ResumeFileText("m", left);
  EXPECT_NE(text.find("\"begin\" : 2147483653"), std::string::npos) << text;
  std::vector<Segment> segments;
  ASSERT_EQ(ParseResumeFile(text, "m", kSize, &segments), ResumeParse::kSegments);
  ASSERT_EQ(segments.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(segments[i].index, left[i].index);
    EXPECT_EQ(segments[i].begin, left[i].begin);
    EXPECT_EQ(segments[i].end, left[i].end);
  }
  // The same record for a file one byte shorter lists a range outside it.
  EXPECT_EQ(ParseResumeFile(text, "m", kSize - 1, &segments), ResumeParse::kSegments);
  EXPECT_EQ(segments.size(), 1u);
}

// A record as launchers with 32-bit offsets wrote it, in the middle of a 33 MiB download: it is
// read as it was, and the record written for the same segments now is the same text, so records
// on disk stay valid across the update of the launcher in both directions.
TEST(ResumeFileTest, RecordOfThe32BitLauncherIsReadAndWrittenAlike) {
  const std::string text = test_fixtures::ReadFileText(std::string(LAUNCHER_SOURCE_DIR) +
                                                       "/tests/unit/download/record_32bit.cfg");
  ASSERT_FALSE(text.empty());
  const std::string md5 = "225f272fc55952ccceb7dc325a5a1235";
  std::vector<Segment> segments;
  ASSERT_EQ(ParseResumeFile(text, md5, 34603008, &segments), ResumeParse::kSegments);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].index, 0);
  EXPECT_EQ(segments[0].begin, 20000000);
  EXPECT_EQ(segments[0].end, 33554431);
  EXPECT_EQ(segments[1].index, 1);
  EXPECT_EQ(segments[1].begin, 33554432);
  EXPECT_EQ(segments[1].end, 34603007);
  EXPECT_EQ(ResumeFileText(md5, segments), text);
}

TEST(ResumeFileTest, StaleRecordDeletesTargetAndRecordUnreadableDeletesNothing) {
  test_fixtures::ScratchDir dir;
  const std::string target = dir.Join("sub/x.bin");
  ASSERT_TRUE(SaveResumeFile(target, "m", {{0, 3, 9}}));  // creates the folder
  EXPECT_TRUE(ResumeFileMatches(target, "m"));
  EXPECT_FALSE(ResumeFileMatches(target, "n"));
  test_fixtures::WriteFileText(target, "partial");
  auto segments = LoadResumeFile(target, "m", 10);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].begin, 3);

  LoadResumeFile(target, "other", 10);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(ResumeFilePath(target)));

  // Every segment written, the md5 check cut short by a cancel: the file is kept for its check.
  test_fixtures::WriteFileText(target, "0123456789");
  ASSERT_TRUE(SaveResumeFile(target, "m", {{0, 10, 9}}));
  EXPECT_TRUE(LoadResumeFile(target, "m", 10).empty());
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(ResumeFilePath(target)));

  test_fixtures::WriteFileText(target, "partial");
  test_fixtures::WriteFileText(ResumeFilePath(target), "garbage");
  EXPECT_TRUE(LoadResumeFile(target, "m", 10).empty());
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::exists(ResumeFilePath(target)));
}

}  // namespace
}  // namespace download
