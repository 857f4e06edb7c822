/*
 * Checks reading, writing and comparing version maps, the version text comparison and the apply
 * list file. Maps are parsed from two JSON layouts. One has a "list" object beside a string
 * "version"; the other is a flat object where "version" is an entry whose md5 holds the version
 * text. Parsing, diffing and comparison are checked on in-memory values, while the file tests
 * write into a sandbox folder and read back through LoadVersionMap, ReadMapVersion, LoadApplyList
 * and PromoteVersionMap.
 */
#include "version/version_map.h"

#include <array>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "test_sandbox.h"
#include "version/apply_list.h"
#include "version/version_text.h"

namespace version {
namespace {

using VersionMapFileTest = testing_support::Sandbox;

// Builds a VersionMap from a brace list, so cases can write their maps inline.
VersionMap Map(std::initializer_list<std::pair<const std::string, VersionFileEntry>> entries) {
  return VersionMap(entries);
}

TEST(VersionMapTest, Layouts) {
  struct Case {
    const char* text;
    VersionMap map;
    const char* map_version;
  };
  // In the list layout MapVersion gives "" because the version stays outside the map; in the flat
  // layout the version is an entry. A missing size reads as 0, a numeric md5 becomes its text, and
  // a whole-valued 7.0 is taken as 7.
  const std::array cases = {
      Case{R"({"list":{"a.dll":{"md5":"aa","size":3},"d/b.txt":{"md5":"bb"}},"version":"1_2_3"})",
           Map({{"a.dll", {"aa", 3}}, {"d/b.txt", {"bb", 0}}}), ""},
      Case{R"({"a.dll":{"md5":"aa","size":3},"version":{"md5":"1_2_3"}})",
           Map({{"a.dll", {"aa", 3}}, {"version", {"1_2_3", 0}}}), "1_2_3"},
      Case{R"({"x":{"size":7.0,"md5":12}})", Map({{"x", {"12", 7}}}), ""},
      // Packed game archives: past 2^31 and 2^32 bytes.
      Case{R"({"list":{"a.pak":{"md5":"aa","size":4831838208},"b.pak":{"md5":"bb",)"
           R"("size":53687091200}},"version":"1_2_3"})",
           Map({{"a.pak", {"aa", 4831838208}}, {"b.pak", {"bb", 53687091200}}}), ""},
      Case{R"({})", Map({}), ""},
      Case{R"({"list":{}, "version":"9_9_9"})", Map({}), ""},
      // Names are kept whatever they say; joining them to a folder is where they are checked.
      Case{R"({"../x":{"md5":"m","size":1}})", Map({{"../x", {"m", 1}}}), ""},
  };
  for (const Case& c : cases) {
    // The stale entry must be gone afterwards, because a successful parse replaces the whole map.
    VersionMap map = Map({{"stale", {"s", 1}}});
    std::string error;
    ASSERT_TRUE(ParseVersionMap(c.text, &map, &error)) << c.text << error;
    EXPECT_EQ(map, c.map) << c.text;
    EXPECT_EQ(MapVersion(map), c.map_version) << c.text;
  }
}

TEST(VersionMapTest, UnreadableTextsLeaveTheMapAlone) {
  // Sizes must be whole numbers that fit a signed 64-bit integer: a string, 2^63, 1e19 and 1.5 are
  // all refused.
  const std::array texts = {
      "",
      "{",
      "[1,2]",
      "5",
      R"({"a":{"md5":"m","size":1},"version":"1_2_3"})",  // flat layout with a string version
      R"({"list":"x"})",
      R"({"list":null,"x":{"md5":"m"}})",  // the null "list" member is itself iterated
      R"({"list":{"a":{"md5":{},"size":1}}})",
      R"({"list":{"a":{"md5":"m","size":"12"}}})",
      R"({"list":{"a":{"md5":"m","size":9223372036854775808}}})",
      R"({"list":{"a":{"md5":"m","size":1e19}}})",
      R"({"list":{"a":{"md5":"m","size":1.5}}})",
  };
  for (const char* text : texts) {
    VersionMap map = Map({{"kept", {"k", 1}}});
    std::string error;
    EXPECT_FALSE(ParseVersionMap(text, &map, &error)) << text;
    EXPECT_EQ(map, Map({{"kept", {"k", 1}}})) << text;
  }
  std::string error;
  VersionMap map;
  // A failure also sets the error text.
  EXPECT_FALSE(ParseVersionMap("{\"a\":", &map, &error));
  EXPECT_FALSE(error.empty());
}

TEST(VersionMapTest, Diff) {
  struct Case {
    const char* what;
    VersionMap local;
    VersionMap remote;
    VersionMap fetch;
    std::vector<std::string> removals;
  };
  // A remote entry is fetched when the local map lacks it or its digest differs, ignoring letter
  // case; sizes are not compared. Local names missing from the remote are removed in the map's
  // sorted order, and a remote "version" entry is never fetched.
  const std::array cases = {
      Case{"empty local fetches all, removes nothing",
           Map({}),
           Map({{"a", {"1", 1}}, {"b", {"2", 2}}}),
           Map({{"a", {"1", 1}}, {"b", {"2", 2}}}),
           {}},
      Case{"same md5 but other size is not fetched",
           Map({{"a", {"1", 1}}, {"b", {"2", 2}}}),
           Map({{"a", {"1", 999}}, {"b", {"3", 2}}, {"c", {"4", 4}}}),
           Map({{"b", {"3", 2}}, {"c", {"4", 4}}}),
           {}},
      Case{"names the remote lacks are removed, in order",
           Map({{"z", {"1", 1}}, {"a", {"1", 1}}, {"m", {"5", 5}}}),
           Map({{"m", {"5", 5}}}),
           Map({}),
           {"a", "z"}},
      Case{"flat layout never fetches version; a local version entry reaches removals",
           Map({{"version", {"1_0_0", 0}}, {"a", {"1", 1}}}),
           Map({{"version", {"1_0_1", 0}}, {"a", {"2", 1}}}),
           Map({{"a", {"2", 1}}}),
           {}},
      Case{"version only in the local map",
           Map({{"version", {"1_0_0", 0}}}),
           Map({}),
           Map({}),
           {"version"}},
      Case{
          "empty local with a flat remote", Map({}), Map({{"version", {"1_0_1", 0}}}), Map({}), {}},
      Case{"digests that differ only in case name the same file",
           Map({{"a", {"0a1b", 1}}, {"b", {"0A1B", 1}}}),
           Map({{"a", {"0A1B", 1}}, {"b", {"0a1b", 1}}}),
           Map({}),
           {}},
  };
  for (const Case& c : cases) {
    VersionMap local = c.local;
    // fetch is replaced while removals is appended to, so "stale" must vanish and "kept" must stay
    // first.
    VersionMap fetch = Map({{"stale", {"s", 1}}});
    std::vector<std::string> removals = {"kept"};
    DiffVersionMaps(&local, c.remote, &fetch, &removals);
    EXPECT_EQ(fetch, c.fetch) << c.what;
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.removals.begin(), c.removals.end());
    EXPECT_EQ(removals, expected) << c.what;
  }
}

TEST(VersionTextTest, CompareVersions) {
  struct Case {
    const char* x;
    const char* y;
    const char* z;
    int answer;
  };
  // Versions are three numbers joined by '_'. Emptiness is checked before validity, and x before
  // y. Numbers compare first, then third, then second. When x is not above y the answer is
  // kXNotAboveY without comparing against z. With x above y and a z of 1_0_2, x below z gives
  // kXBelowZ, x above z gives kXAboveZ, and x equal to z gives kXAboveY.
  const std::array cases = {
      Case{"", "1_2_3", "", kXEmpty},
      Case{"", "", "", kXEmpty},
      Case{"1_2_3", "", "", kYEmpty},
      Case{"1_2", "1_2_3", "", kXInvalid},
      Case{"1_2_3_4", "1_2_3", "", kXInvalid},
      Case{"1_x_3", "1_2_3", "", kXInvalid},
      Case{"1__3", "1_2_3", "", kXInvalid},
      Case{"-1_2_3", "1_2_3", "", kXInvalid},
      Case{"1_2_3", "1.2.3", "", kYInvalid},
      Case{"1_2_3", "1_2_3", "bad", kZInvalid},
      Case{"5_1_2", "5_3_1", "", kXAboveY},  // third numbers decide before second numbers
      Case{"5_3_1", "5_1_2", "", kXNotAboveY},
      Case{"6_0_0", "5_9_9", "", kXAboveY},
      Case{"1020304_85_12", "1020304_85_12", "", kXNotAboveY},
      Case{"1_2_3", "1_2_3", "1_2_3", kXNotAboveY},  // z equal to y is not consulted
      Case{"1_0_1", "1_0_0", "1_0_2", kXBelowZ},
      Case{"1_0_3", "1_0_0", "1_0_2", kXAboveZ},
      Case{"1_0_2", "1_0_0", "1_0_2", kXAboveY},
      Case{"1_0_0", "1_0_1", "1_0_0", kXNotAboveY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.x, c.y, c.z), c.answer) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(VersionMapFileTest, WrittenLayoutsReadBack) {
  VersionMap files =
      Map({{"b/c.bin", {"cc", 5}}, {"a.exe", {"aa", 7}}, {"d.pak", {"dd", 4831838208}}});
  // Both layouts read back the same files and the same ReadMapVersion; only the flat layout puts
  // "version" into the loaded map, which is erased before comparing.
  for (bool flat : {false, true}) {
    std::string path = Path(flat ? "flat.txt" : "list.txt");
    ASSERT_TRUE(WriteVersionMap(path, files, "1_2_3", flat));
    VersionMap read;
    ASSERT_TRUE(LoadVersionMap(path, &read, nullptr));
    EXPECT_EQ(ReadMapVersion(path, "d"), "1_2_3");
    EXPECT_EQ(MapVersion(read), flat ? "1_2_3" : "");
    read.erase("version");
    EXPECT_EQ(read, files);
  }
  std::string text;
  ASSERT_TRUE(base::ReadWholeFile(Path("list.txt"), &text));
  // The list layout is written with tab indents, " : " separators and names in sorted order, and
  // the 64-bit size is written as a plain integer.
  EXPECT_EQ(
      text,
      "{\n\t\"list\" : \n\t{\n\t\t\"a.exe\" : \n\t\t{\n\t\t\t\"md5\" : \"aa\",\n\t\t\t\"size\" : "
      "7\n\t\t},\n\t\t\"b/c.bin\" : \n\t\t{\n\t\t\t\"md5\" : \"cc\",\n\t\t\t\"size\" : "
      "5\n\t\t},\n\t\t\"d.pak\" : \n\t\t{\n\t\t\t\"md5\" : \"dd\",\n\t\t\t\"size\" : "
      "4831838208\n\t\t}\n\t},\n\t\"version\" : \"1_2_3\"\n}");
}

TEST_F(VersionMapFileTest, BadFilesGiveDefaults) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* version;
    bool loads;
    VersionMap loaded;  // what a load gives; a failed load leaves the map empty
  };
  // A missing or unreadable file, text that is not a JSON object, and a non-object "version" all
  // give the default. A list layout without "version" loads but still gives the default. A flat
  // version entry without md5 gives "" rather than the default.
  const std::array cases = {
      Case{nullptr, "dflt", false, {}},
      Case{"", "dflt", false, {}},
      Case{"{\"version\":", "dflt", false, {}},
      Case{"[\"version\"]", "dflt", false, {}},
      Case{"{\"list\":{}}", "dflt", true, {}},
      Case{"{\"version\":5}", "dflt", false, {}},
      Case{"{\"version\":{\"size\":1}}", "", true, Map({{"version", {"", 1}}})},
      Case{"{\"version\":{\"md5\":\"2_0_0\"}}", "2_0_0", true, Map({{"version", {"2_0_0", 0}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    std::string path = Path("map.txt");
    std::filesystem::remove(path);
    if (c.content) std::ofstream(path, std::ios::binary) << c.content;
    EXPECT_EQ(ReadMapVersion(path, "dflt"), c.version);
    VersionMap map = Map({{"old", {"o", 1}}});
    EXPECT_EQ(LoadVersionMap(path, &map, nullptr), c.loads);
    EXPECT_EQ(map, c.loaded);
  }
  // No failed LoadApplyList changes the list, so its version is still "keep" at the end. A missing
  // file, no fileList, a non-string version, a fileList that is not an array, and text that is not
  // JSON all fail.
  ApplyList list{"keep", {"x"}};
  EXPECT_FALSE(LoadApplyList(Path("missing.txt"), &list));
  for (const char* text : {"{}", "{\"version\":\"1_0_0\"}", "{\"version\":1,\"fileList\":[]}",
                           "{\"version\":\"1\",\"fileList\":{}}", "not json"}) {
    std::ofstream(Path("apply_list.txt"), std::ios::binary) << text;
    EXPECT_FALSE(LoadApplyList(Path("apply_list.txt"), &list)) << text;
  }
  EXPECT_EQ(list.version, "keep");
}

TEST_F(VersionMapFileTest, ApplyListRoundTrip) {
  std::string path = Path("apply_list.txt");
  ApplyList list{"1_2_3", {"b.dll", "a/x.bin", "c"}};
  ASSERT_TRUE(SaveApplyList(path, list));
  ApplyList read;
  ASSERT_TRUE(LoadApplyList(path, &read));
  EXPECT_EQ(read.version, list.version);
  EXPECT_EQ(read.files, list.files);
  std::string text;
  ASSERT_TRUE(base::ReadWholeFile(path, &text));
  // Files are written in the list's own order, not sorted the way map names are.
  EXPECT_EQ(text,
            "{\n\t\"fileList\" : \n\t[\n\t\t\"b.dll\",\n\t\t\"a/x.bin\",\n\t\t\"c\"\n\t],\n"
            "\t\"version\" : \"1_2_3\"\n}");
  // Nothing to record: the file is left as it is.
  ASSERT_TRUE(SaveApplyList(path, ApplyList{"", {"z"}}));
  // An empty file list also writes nothing, so the version read back stays 1_2_3.
  ASSERT_TRUE(SaveApplyList(path, ApplyList{"9_9_9", {}}));
  ASSERT_TRUE(LoadApplyList(path, &read));
  EXPECT_EQ(read.version, "1_2_3");
}

TEST_F(VersionMapFileTest, PromotionReplacesTheMapWholeAndDropsTheTemporaryOne) {
  const std::string map = Path("version_map.txt");
  const std::string temp = Path("tmp_version_map.txt");
  ASSERT_TRUE(base::WriteFileAtomically(map, "old map"));
  // Without a temporary map the promotion fails and the current map keeps its text.
  EXPECT_FALSE(PromoteVersionMap(temp, map)) << "no temporary map";
  std::string text;
  ASSERT_TRUE(base::ReadWholeFile(map, &text));
  EXPECT_EQ(text, "old map");

  ASSERT_TRUE(base::WriteFileAtomically(temp, "new map"));
  EXPECT_TRUE(PromoteVersionMap(temp, map));
  ASSERT_TRUE(base::ReadWholeFile(map, &text));
  EXPECT_EQ(text, "new map");
  EXPECT_FALSE(std::filesystem::exists(temp));
  // Written through a rename: nothing of the write is left beside the map.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);

  // A map that cannot be written keeps the temporary one for the next run.
  ASSERT_TRUE(base::WriteFileAtomically(temp, "newer map"));
  // A destination inside a folder that does not exist cannot be written.
  EXPECT_FALSE(PromoteVersionMap(temp, Path("missing/version_map.txt")));
  EXPECT_TRUE(std::filesystem::exists(temp));
}

TEST(VersionMapTest, IsJsonText) {
  std::string error;
  EXPECT_FALSE(IsJsonText("", &error));
  EXPECT_FALSE(IsJsonText("{\"a\":", &error));
  EXPECT_TRUE(IsJsonText("{\"a\":1}", &error));
  // Any JSON value passes, an array as well as an object.
  EXPECT_TRUE(IsJsonText("[]", &error));
}

}  // namespace
}  // namespace version
