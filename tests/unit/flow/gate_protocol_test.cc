/*
 * Table tests for the gate protocol helpers. They cover the adapter checksum and the device ID
 * built from it, the gate and pre-download query paths, and the readers for the pre-download,
 * DlcAddr, combined gate and release-map answers. They also cover the patch-list filter and the
 * request built for each gate question from the game and launcher facts.
 */
#include <array>

#include <gtest/gtest.h>

#include "flow/gate_protocol.h"

namespace flow {
namespace {

TEST(DeviceIdTest, ComposesNameSignatureAndAdapterNumber) {
  // 0x0201 + 0x0403 + 0x0605 = 0x0C09 for the first adapter (bytes at odd positions count x256).
  std::vector<uint8_t> first = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  // 0xFFFF + 0x0000 + 0x0000 gives 0xFFFF, the largest 16-bit sum.
  std::vector<uint8_t> second = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(AdapterChecksum(first), 0x0C09);
  EXPECT_EQ(AdapterChecksum(second), 0xFFFF);
  // 0xFFFF + 0x0002 is 0x10001; dropping the carry leaves 1.
  EXPECT_EQ(AdapterChecksum({0xFF, 0xFF, 0x02, 0x00}), 0x0001) << "sum wraps at 65536";

  struct Case {
    std::vector<std::vector<uint8_t>> adapters;
    std::string expected;
  };
  for (const Case& c : {
           // With no adapters, the ID is only the name and number, with no checksum appended.
           Case{{}, "PLAYER-PC123"},
           Case{{first}, "PLAYER-PC123" + std::to_string(0x0C09)},
           // Smaller checksum in the upper half, whichever adapter comes first.
           Case{{second, first}, "PLAYER-PC123" + std::to_string((0x0C09u << 16) | 0xFFFFu)},
           Case{{first, second}, "PLAYER-PC123" + std::to_string((0x0C09u << 16) | 0xFFFFu)},
       }) {
    // Two checksums join into one 32-bit value, 0x0C09FFFF, written in decimal after the name and
    // number.
    EXPECT_EQ(ComposeDeviceId("PLAYER-PC", 123, c.adapters), c.expected);
  }
  // A 300-character name still yields 259 characters, so the result is capped whatever the input
  // length.
  EXPECT_EQ(ComposeDeviceId(std::string(300, 'x'), 1, {}).size(), 259u);
}

TEST(GatePathTest, Table) {
  struct Case {
    const char* key;
    const char* game_version;
    const char* device;
    bool qa;
    const char* path;
  };
  for (const Case& c : {
           // An empty key falls back to WIN10JAPAN_ followed by the game version; a given key is
           // used unchanged.
           Case{"", "", "PC1", false, "get/urls?key=WIN10JAPAN_&udid=PC1"},
           Case{"", "10077_1_2", "PC1", false, "get/urls?key=WIN10JAPAN_10077_1_2&udid=PC1"},
           Case{"abc", "10077_1_2", "PC1", true, "get/urls?key=abc&udid=PC1&is_qa=true"},
           Case{"a b", "", "MY PC\t\r\n", false, "get/urls?key=ab&udid=MYPC"},
       }) {
    // Spaces, tabs and line breaks are removed from the key and the device, and is_qa=true is
    // appended only when qa is set.
    EXPECT_EQ(BuildGatePath(c.key, c.game_version, c.device, c.qa), c.path);
  }
  // The device text is stripped here the same way as in the gate path.
  EXPECT_EQ(BuildPreDownloadPath("MY PC"), "pre_download?channel=JAPAN&udid=MYPC");
}

TEST(GateAnswerTest, PreDownloadAnswer) {
  struct Case {
    const char* body;
    std::vector<std::string> addresses;
  };
  for (const Case& c : {
           // info holds JSON inside a string, or an array carrying such a string; JAPAN_pc_addr
           // may be one address or a list.
           Case{R"({"info": "{\"JAPAN_pc_addr\": \"https://a/\"}"})", {"https://a/"}},
           Case{R"({"info": ["{\"JAPAN_pc_addr\": [\"https://a/\", \"https://b/\"]}", "x"]})",
                {"https://a/", "https://b/"}},
           Case{R"({"info": "{\"other\": 1}"})", {}},
           Case{R"({"info": "not json"})", {}},
           Case{R"({})", {}},
           Case{"garbage", {}},
       }) {
    // The stale entry shows that the output is replaced even when nothing is found.
    std::vector<std::string> out = {"stale"};
    // The result is true exactly when at least one address was read.
    EXPECT_EQ(ParsePreDownloadAnswer(c.body, &out), !c.addresses.empty()) << c.body;
    EXPECT_EQ(out, c.addresses) << c.body;
  }
}

TEST(GateAnswerTest, DlcAddrAndPreDownloadAddresses) {
  std::vector<std::string> dlc;
  std::vector<std::string> pre;
  std::string error;
  EXPECT_TRUE(ParseDlcAddr(
      R"({"DlcAddr": ["https://m1/", "https://m2/"], "Others": "{\"PreDlcAddr\": \"https://p/\"}"})",
      &dlc, &pre, &error, true));
  EXPECT_EQ(dlc, (std::vector<std::string>{"https://m1/", "https://m2/"}));
  EXPECT_EQ(pre, (std::vector<std::string>{"https://p/"}));

  pre.clear();
  EXPECT_TRUE(ParseDlcAddr(R"({"DlcAddr": "https://m1/", "Others": "{\"PreDlcAddr\": \"x\"}"})",
                           &dlc, &pre, &error, false));
  EXPECT_TRUE(pre.empty()) << "pre-download addresses only when asked";

  // A missing DlcAddr fails with a fixed message, while malformed JSON fails with some non-empty
  // message.
  EXPECT_FALSE(ParseDlcAddr(R"({"Others": "{}"})", &dlc, &pre, &error, true));
  EXPECT_EQ(error, "Get DlcAddr failed");
  EXPECT_FALSE(ParseDlcAddr("{", &dlc, &pre, &error, true));
  EXPECT_FALSE(error.empty());
}

TEST(GateRequestTest, EveryQuestionHasItsListAndPath) {
  // Mode 1 leads to the game's map and versions below, mode 0 to the launcher's.
  GateFacts game;
  game.mode = 1;
  game.gate_key = "K";
  game.local_game_version = "10077_1_2";
  game.local_launcher_version = "1_0_3";
  // The space in the device ID is removed in every gate path.
  game.device_id = "PC 1";
  GateFacts launcher = game;
  launcher.mode = 0;
  struct Case {
    GateQuestion question;
    const GateFacts& facts;
    bool gate_urls;
    std::string path;
  };
  // Only the pre-download and gate questions set gate_urls; the others name plain files. The gate
  // path is the same for both modes.
  const std::array<Case, 7> cases = {{
      {GateQuestion::kPreDownload, game, true, "pre_download?channel=JAPAN&udid=PC1"},
      {GateQuestion::kGate, game, true, "get/urls?key=K&udid=PC1"},
      {GateQuestion::kGate, launcher, true, "get/urls?key=K&udid=PC1"},
      {GateQuestion::kReleaseMap, game, false, "version_map.txt"},
      {GateQuestion::kReleaseMap, launcher, false, "launcher_version_map.txt"},
      // Patches are stored by the version they start from; the launcher's with dots.
      {GateQuestion::kPatchList, launcher, false, "patchs/1.0.3/patch_list.txt"},
      {GateQuestion::kPatchProbe, game, false, "patchs/10077_1_2/KELP.exe.patch"},
  }};
  for (const Case& c : cases) {
    GateRequest request = BuildGateRequest(c.question, c.facts);
    EXPECT_EQ(request.gate_urls, c.gate_urls) << c.path;
    EXPECT_EQ(request.path, c.path);
  }
}

TEST(GateAnswerTest, OneReaderForEveryFlow) {
  struct Case {
    const char* body;
    bool parses;
    bool has_dlc_addr;
    std::vector<std::string> dlc;
    bool has_map;
    bool has_others;
    std::vector<std::string> pre_download;
  };
  // has_dlc_addr is set for any DlcAddr member, but has_map and has_others stay false when CDN is
  // a number or Others does not hold a JSON object.
  const std::array<Case, 6> cases = {{
      {R"({"DlcAddr": ["https://a/"], "CDN": "{}", "Others": "{\"PreDlcAddr\": \"https://p/\"}"})",
       true,
       true,
       {"https://a/"},
       true,
       true,
       {"https://p/"}},
      // A DlcAddr member without addresses is still a DlcAddr member.
      {R"({"DlcAddr": 5})", true, true, {}, false, false, {}},
      {R"({"CDN": 7, "Others": "not json"})", true, false, {}, false, false, {}},
      {R"({"Others": "[1]"})", true, false, {}, false, false, {}},
      {"[1, 2]", true, false, {}, false, false, {}},
      {"{", false, false, {}, false, false, {}},
  }};
  for (const Case& c : cases) {
    GateAnswer answer;
    std::string error;
    EXPECT_EQ(ReadGateAnswer(c.body, &answer, &error), c.parses) << c.body;
    // error is filled exactly when the body is not JSON; a JSON array still parses but sets no
    // flags.
    EXPECT_EQ(error.empty(), c.parses) << c.body;
    EXPECT_EQ(answer.has_dlc_addr, c.has_dlc_addr) << c.body;
    EXPECT_EQ(answer.dlc, c.dlc) << c.body;
    EXPECT_EQ(answer.has_map, c.has_map) << c.body;
    EXPECT_EQ(answer.has_others, c.has_others) << c.body;
    EXPECT_EQ(answer.pre_download, c.pre_download) << c.body;
  }
}

TEST(GateAnswerTest, ReleaseMapKeepsItsVersionInBothLayouts) {
  struct Case {
    const char* body;
    bool parses;
    std::string version;
    size_t files;  // entries, the flat layout's version entry included
  };
  // A map is either nested under list with a version string, or flat with a version entry whose
  // md5 holds the version and counts among the files.
  const std::array<Case, 5> cases = {{
      {R"({"list": {"a": {"md5": "x", "size": 1}}, "version": "1_2_3"})", true, "1_2_3", 1},
      {R"({"a": {"md5": "x", "size": 1}, "version": {"md5": "1_2_4"}})", true, "1_2_4", 2},
      {R"({"a": {"md5": "x", "size": 1}})", true, "", 1},
      {R"({"a": 1})", false, "", 0},
      {"", false, "", 0},
  }};
  for (const Case& c : cases) {
    version::ReleaseMap map;
    std::string error;
    EXPECT_EQ(version::ParseReleaseMap(c.body, &map, &error), c.parses) << c.body;
    EXPECT_EQ(map.version, c.version) << c.body;
    EXPECT_EQ(map.files.size(), c.files) << c.body;
  }
  // Text that is not a map gives an empty patch list rather than an error.
  EXPECT_TRUE(ReadPatchList("not a map").empty());
  version::VersionMap patches = ReadPatchList(
      R"({"a": {"md5": "0123456789abcdef0123456789ABCDEF", "size": 2}, "b": {"md5": "p", "size": 2},
          "c": {"size": 2}, "d": {"md5": "0123456789abcdef0123456789abcdef", "size": 0}})");
  // Only patches whose bytes can be verified are used; the other files come whole.
  ASSERT_EQ(patches.size(), 1u);
  // Entry a keeps its mixed-case digest unchanged; b has a short md5, c has none and d has size
  // zero, so those three are dropped.
  EXPECT_EQ(patches.at("a").md5, "0123456789abcdef0123456789ABCDEF");
}

}  // namespace
}  // namespace flow
