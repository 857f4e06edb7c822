#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "download/resume_file.h"
#include "test_process.h"

namespace download {
namespace {

TEST(PlanSegmentsTest, CutsThirtyTwoMibPiecesWithAShortLastOne) {
  struct Case {
    int32_t size;
    std::vector<std::pair<int32_t, int32_t>> ranges;
  };
  const std::array<Case, 5> cases{{
      {1, {{0, 0}}},
      {33554432, {{0, 33554431}}},
      {33554433, {{0, 33554431}, {33554432, 33554432}}},
      {67108864, {{0, 33554431}, {33554432, 67108863}}},
      {2147483647, {}},  // checked by count and ends below
  }};
  for (const Case& c : cases) {
    auto plan = PlanSegments(c.size);
    if (c.ranges.empty()) {
      ASSERT_EQ(plan.size(), 64u);
      EXPECT_EQ(plan.back().end, 2147483646);
      continue;
    }
    ASSERT_EQ(plan.size(), c.ranges.size()) << c.size;
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].index, static_cast<int32_t>(i));
      EXPECT_EQ(plan[i].begin, c.ranges[i].first);
      EXPECT_EQ(plan[i].end, c.ranges[i].second);
    }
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
