#include <gtest/gtest.h>

#include "flow/gate_protocol.h"

namespace flow {
namespace {

TEST(DeviceIdTest, ComposesNameSignatureAndAdapterNumber) {
  // 0x0201 + 0x0403 + 0x0605 = 0x0C09 for the first adapter (bytes at odd positions count x256).
  std::vector<uint8_t> first = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  std::vector<uint8_t> second = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(AdapterChecksum(first), 0x0C09);
  EXPECT_EQ(AdapterChecksum(second), 0xFFFF);
  EXPECT_EQ(AdapterChecksum({0xFF, 0xFF, 0x02, 0x00}), 0x0001) << "sum wraps at 65536";

  struct Case {
    std::vector<std::vector<uint8_t>> adapters;
    std::string expected;
  };
  for (const Case& c : {
           Case{{}, "PLAYER-PC123"},
           Case{{first}, "PLAYER-PC123" + std::to_string(0x0C09)},
           // Smaller checksum in the upper half, whichever adapter comes first.
           Case{{second, first}, "PLAYER-PC123" + std::to_string((0x0C09u << 16) | 0xFFFFu)},
           Case{{first, second}, "PLAYER-PC123" + std::to_string((0x0C09u << 16) | 0xFFFFu)},
       }) {
    EXPECT_EQ(ComposeDeviceId("PLAYER-PC", 123, c.adapters), c.expected);
  }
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
           Case{"", "", "PC1", false, "get/urls?key=WIN10JAPAN_&udid=PC1"},
           Case{"", "10077_1_2", "PC1", false, "get/urls?key=WIN10JAPAN_10077_1_2&udid=PC1"},
           Case{"abc", "10077_1_2", "PC1", true, "get/urls?key=abc&udid=PC1&is_qa=true"},
           Case{"a b", "", "MY PC\t\r\n", false, "get/urls?key=ab&udid=MYPC"},
       }) {
    EXPECT_EQ(BuildGatePath(c.key, c.game_version, c.device, c.qa), c.path);
  }
  EXPECT_EQ(BuildPreDownloadPath("MY PC"), "pre_download?channel=JAPAN&udid=MYPC");
}

TEST(GateAnswerTest, PreDownloadAnswer) {
  struct Case {
    const char* body;
    std::vector<std::string> addresses;
  };
  for (const Case& c : {
           Case{R"({"info": "{\"JAPAN_pc_addr\": \"https://a/\"}"})", {"https://a/"}},
           Case{R"({"info": ["{\"JAPAN_pc_addr\": [\"https://a/\", \"https://b/\"]}", "x"]})",
                {"https://a/", "https://b/"}},
           Case{R"({"info": "{\"other\": 1}"})", {}},
           Case{R"({"info": "not json"})", {}},
           Case{R"({})", {}},
           Case{"garbage", {}},
       }) {
    std::vector<std::string> out = {"stale"};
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

  EXPECT_FALSE(ParseDlcAddr(R"({"Others": "{}"})", &dlc, &pre, &error, true));
  EXPECT_EQ(error, "Get DlcAddr failed");
  EXPECT_FALSE(ParseDlcAddr("{", &dlc, &pre, &error, true));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace flow
