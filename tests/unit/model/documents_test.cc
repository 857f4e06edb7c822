/*
 * Tests how the model reads JSON documents into structs and writes them back, covering
 * EnvSettings, InstallLog, ServerConfig and ChannelTexts. Parse turns text into a Json::Value and
 * records a failure for text that is not JSON. Each case gives the parsed value to a Read function
 * together with a preset struct and compares the result with an expected struct. The cases pin
 * three rules. A member of the wrong JSON type, or one whose value does not fit its field, leaves
 * the field as it was. List members collect scalars. Channel sections fall back to their "en"
 * part.
 */
#include "model/documents.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "base/json.h"

namespace model {
namespace {

// EXPECT is used because ASSERT cannot appear in a function that returns a value. After a failed
// parse the test goes on with whatever root holds.
Json::Value Parse(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(base::ParseJson(text, &root)) << text;
  return root;
}

// Each member keeps the value it had unless the document gives the expected JSON type and the
// value fits the field.
TEST(DocumentsTest, EnvConfigMembersNeedTheirType) {
  struct Case {
    const char* json;
    EnvSettings expected;
  };
  EnvSettings defaults;
  // with copies the defaults and applies one change, so each expected struct differs from the
  // defaults only in what its case sets.
  auto with = [&](auto change) {
    EnvSettings s = defaults;
    change(s);
    return s;
  };
  // Neither the string "3" nor the fraction 3.5 sets languageType. 3000000000 does not fit
  // downloadSpeed while -5 does. Numbers, strings and null do not set the bools, a number does not
  // set gamePath, and a top-level array changes nothing.
  const std::array<Case, 9> cases = {{
      {R"({"languageType": "3"})", defaults},
      {R"({"languageType": 3})", with([](EnvSettings& s) { s.languageType = 3; })},
      {R"({"languageType": 3.5})", defaults},
      {R"({"downloadSpeed": 3000000000})", defaults},
      {R"({"downloadSpeed": -5})", with([](EnvSettings& s) { s.downloadSpeed = -5; })},
      {R"({"closeToHide": 1, "autoUpdate": "false", "automaticStart": null})", defaults},
      {R"({"gamePath": 7, "predlcLimit": true})",
       with([](EnvSettings& s) { s.predlcLimit = true; })},
      {R"({"gamePath": "/games/\u6e2f", "unknown": {"x": 1}})",
       with([](EnvSettings& s) { s.gamePath = "/games/\xe6\xb8\xaf"; })},
      {R"([1, 2])", defaults},
  }};
  for (const Case& c : cases) {
    // Each case starts from fresh defaults so an earlier case cannot leak into a later one.
    EnvSettings s = defaults;
    ReadEnvSettings(Parse(c.json), &s);
    EXPECT_EQ(s, c.expected) << c.json;
  }
}

TEST(DocumentsTest, EnvConfigRoundTrip) {
  EnvSettings s;
  s.languageType = 11;
  s.gamePath = "/home/p/Saltmarch Game";
  s.closeToHide = true;
  s.autoUpdate = false;
  s.downloadLimit = true;
  s.downloadSpeed = 100;
  s.predlcLimit = true;
  s.predlcSpeed = 10240;
  s.automaticStart = true;
  const std::string text = base::ToStyledJson(WriteEnvSettings(s));
  // One tab per level, members sorted by name.
  EXPECT_EQ(text.find("{\n\t\"autoUpdate\" : false,\n\t\"automaticStart\" : true"), 0u) << text;
  EnvSettings back;
  ReadEnvSettings(Parse(text), &back);
  // languageCode is copied from the original before comparing, so the equality covers only what
  // goes through the JSON.
  back.languageCode = s.languageCode;
  EXPECT_EQ(back, s);
}

TEST(DocumentsTest, InstallLogCountersAreUnsigned64) {
  InstallLog log;
  // 18446744073709551615 is 2^64 − 1, the largest unsigned 64-bit value, and must be kept. The -1
  // and the string "12" leave their counters at 0.
  ReadInstallLog(Parse(R"({"firstInstall": true, "downloadSize": 18446744073709551615,
                           "downloadSpeed": -1, "downloadTime": "12",
                           "downloadVersion": "10077_1_1"})"),
                 &log);
  EXPECT_TRUE(log.firstInstall);
  EXPECT_EQ(log.downloadSize, 18446744073709551615ull);
  EXPECT_EQ(log.downloadSpeed, 0u);
  EXPECT_EQ(log.downloadTime, 0u);
  EXPECT_EQ(log.downloadVersion, "10077_1_1");
}

// The two list members take every non-null scalar as a text, from an array element by element
// or as one value; nulls, objects and nested arrays contribute nothing.
TEST(DocumentsTest, ServerConfigListsAndTypes) {
  struct Case {
    const char* json;
    std::vector<std::string> gate_urls;
    std::vector<std::string> dlc_urls;
  };
  // A single scalar becomes a one-element list, and numbers and booleans turn into their text
  // ("5", "true", "2.5", "4294967296"). An object, a null or a nested array adds nothing, while an
  // empty string is kept as an element.
  const std::array<Case, 10> cases = {{
      {R"({"GateURLs": "https://127.0.0.1:1/"})", {"https://127.0.0.1:1/"}, {}},
      {R"({"GateURLs": []})", {}, {}},
      {R"({"GateURLs": ["a/", 5, "b/"], "DlcURLs": null})", {"a/", "5", "b/"}, {}},
      {R"({"GateURLs": {"x": "y"}, "DlcURLs": 17})", {}, {"17"}},
      {R"({"DlcURLs": ["d1", "d2"]})", {}, {"d1", "d2"}},
      {R"({"GateURLs": true, "DlcURLs": -3})", {"true"}, {"-3"}},
      {R"({"GateURLs": 2.5, "DlcURLs": [false, 4294967296]})", {"2.5"}, {"false", "4294967296"}},
      {R"({"GateURLs": [null, "a/", {"b": 1}, ["c/"], 7]})", {"a/", "7"}, {}},
      {R"({"GateURLs": "", "DlcURLs": [""]})", {""}, {""}},
      {R"({"GateURLs": null, "DlcURLs": [[]]})", {}, {}},
  }};
  for (const Case& c : cases) {
    ServerConfig config;
    ReadServerConfig(Parse(c.json), &config);
    EXPECT_EQ(config.gateUrls, c.gate_urls) << c.json;
    EXPECT_EQ(config.dlcUrls, c.dlc_urls) << c.json;
  }

  // The list starts with "kept/", which shows that reading appends to it rather than replacing it.
  ServerConfig config;
  config.gateUrls = {"kept/"};
  // ActivityURL 3, RefreshInterval "5" and PublicIpURL ["p"] have the wrong types, so their fields
  // keep "", 0 and "".
  ReadServerConfig(Parse(R"({"GateKey": "k", "GateURLs": "more/", "QaGate": true,
      "ActivityURL": 3, "RefreshInterval": "5", "UpdateInterval": 30, "TrackURL": "t",
      "DisableAutoEnterGame": true, "CaFile": "ca.pem", "AttributionURL": "a",
      "PublicIpURL": ["p"], "AllowHttp": true})"),
                   &config);
  EXPECT_EQ(config.gateKey, "k");
  EXPECT_EQ(config.gateUrls, (std::vector<std::string>{"kept/", "more/"}));
  EXPECT_TRUE(config.qaGate);
  EXPECT_EQ(config.activityUrl, "");
  EXPECT_EQ(config.refreshInterval, 0);
  EXPECT_EQ(config.updateInterval, 30);
  EXPECT_EQ(config.trackUrl, "t");
  EXPECT_TRUE(config.disableAutoEnterGame);
  EXPECT_EQ(config.caFile, "ca.pem");
  EXPECT_EQ(config.attributionUrl, "a");
  EXPECT_EQ(config.publicIpUrl, "");
  EXPECT_TRUE(config.allowHttp);
  EXPECT_FALSE(ServerConfig().allowHttp) << "plain http must be off by default";
  // allowHttp is already true here, so the check shows the string "yes" leaves it unchanged rather
  // than resetting it.
  ReadServerConfig(Parse(R"({"AllowHttp": "yes"})"), &config);
  EXPECT_TRUE(config.allowHttp) << "a value of the wrong type changes nothing";

  EXPECT_TRUE(ServerConfig().telemetry) << "reports are on unless the player turns them off";
  ReadServerConfig(Parse(R"({"Telemetry": "false"})"), &config);
  EXPECT_TRUE(config.telemetry) << "a value of the wrong type changes nothing";
  ReadServerConfig(Parse(R"({"Telemetry": false})"), &config);
  EXPECT_FALSE(config.telemetry);
}

constexpr char kChannel[] = R"({
  "OverwriteStrings": [{"key": "STRING_GAME_TITLE", "value": "Saltmarch"}, {"key": 1}],
  "Titles": {"ja": {"title_main": "main-ja", "title_sub": 4}, "en": {"title_main": "main-en"}},
  "Privacy": {"en": "https://example.invalid/privacy-en"},
  "Service": {"th": "https://example.invalid/service-th", "en": "https://example.invalid/s"},
  "Forum": {"en": [
    {"name": "X", "url": "https://x.invalid/", "NormalImage": "n.png", "HotImage": "h.png",
     "Tooltips": "tip"},
    {"name": "NoHot", "url": "https://y.invalid/", "NormalImage": "n.png"},
    "not an object"]},
  "FAQ": {"NormalImage": "../menu/faq_n.png", "HotImage": "../menu/faq_h.png",
          "en": {"url": "https://faq.invalid/", "Tooltips": "FAQ"}}
})";

// For "th", Titles and Privacy have no th section and take the en one, while Service uses th. The
// entry "stale" is gone, so linkTable is rebuilt rather than merged. The entry lacking HotImage
// and Tooltips adds neither a link nor a menu entry, and the string element is skipped. The
// override whose key is a number is dropped.
TEST(DocumentsTest, ChannelConfigFallsBackToEnglishSections) {
  ChannelTexts texts;
  texts.linkTable["stale"] = "gone";
  ReadChannelConfig(Parse(kChannel), "th", &texts);

  EXPECT_EQ(texts.textOverrides,
            (std::map<std::string, std::string>{{"STRING_GAME_TITLE", "Saltmarch"}}));
  EXPECT_EQ(texts.titleTable, (std::map<std::string, std::string>{{"title_main", "main-en"}}));
  EXPECT_EQ(texts.linkTable, (std::map<std::string, std::string>{
                                 {"Privacy", "https://example.invalid/privacy-en"},
                                 {"Service", "https://example.invalid/service-th"},
                                 {"Forum_X", "https://x.invalid/"},
                                 {"FAQ", "https://faq.invalid/"},
                             }));
  EXPECT_EQ(texts.menuLinks, (std::vector<MenuLinkEntry>{
                                 {"n.png", "h.png", "tip", "Forum_X"},
                                 {"../menu/faq_n.png", "../menu/faq_h.png", "FAQ", "FAQ"},
                             }));

  // The same texts are read again. titleTable now holds only "main-ja", so it is replaced, and
  // title_sub, being a number, is dropped.
  ReadChannelConfig(Parse(kChannel), "ja", &texts);
  EXPECT_EQ(texts.titleTable, (std::map<std::string, std::string>{{"title_main", "main-ja"}}));
}

TEST(DocumentsTest, ChannelConfigOfWrongShapesGivesNothing) {
  ChannelTexts texts;
  // Every section here has the wrong shape, so all four collections must stay empty.
  ReadChannelConfig(Parse(R"({"Titles": [], "Privacy": {"en": 5}, "Forum": {"en": {}},
                              "FAQ": "x", "OverwriteStrings": {}})"),
                    "en", &texts);
  EXPECT_TRUE(texts.titleTable.empty());
  EXPECT_TRUE(texts.linkTable.empty());
  EXPECT_TRUE(texts.menuLinks.empty());
  EXPECT_TRUE(texts.textOverrides.empty());
}

}  // namespace
}  // namespace model
