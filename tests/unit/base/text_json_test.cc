/*
 * Checks the UTF-8/UTF-16 converters, ParseInt, the typed JSON getters, the refusal of deep
 * nesting and the two text forms of a Json::Value.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "base/text.h"

namespace base {
namespace {

TEST(TextTest, Utf8RoundTripIncludingSurrogatePairs) {
  const std::string text = "Saltmarch \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xF0\x9F\x8E\xAE";
  std::u16string wide = Utf8ToUtf16(text);
  // The size counts UTF-16 units: one for each character that fits in 16 bits, and two for the
  // single four-byte sequence, which becomes a surrogate pair.
  EXPECT_EQ(wide.size(), 10u + 3u + 1u + 2u - 0u);
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\xFFFD") << "bad bytes become the replacement character";
}

TEST(TextTest, ParseIntTable) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  };
  // Only a whole decimal number within int64 parses: empty text, trailing junk, a lone sign and a
  // value past int64 all give nullopt.
  for (const Case& c :
       {Case{"10077", 10077}, Case{"-3", -3}, Case{"", std::nullopt}, Case{"1a", std::nullopt},
        Case{"-", std::nullopt}, Case{"99999999999999999999999", std::nullopt}}) {
    EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
  }
}

TEST(JsonTest, MembersAreTakenOnlyWithTheirExpectedType) {
  Json::Value doc;
  ASSERT_TRUE(ParseJson(R"({"i": 7, "s": "3", "big": 3000000000, "neg": -1, "real": 2.0,
      "b": true, "bn": 1, "u": 18446744073709551615, "str": "x", "i64": -9223372036854775808,
      "huge": 9223372036854775808})",
                        &doc));
  struct Case {
    const char* member;
    bool as_int32, as_int64, as_uint64, as_bool, as_string;
  };
  // A member is taken only where its JSON value fits the type exactly: 3000000000 is too big for
  // int32, -1 has no uint64, 2.0 is no integer, 1 is no bool, "3" is no number, and 2^63 fits only
  // uint64.
  for (const Case& c :
       {Case{"i", true, true, true, false, false}, Case{"s", false, false, false, false, true},
        Case{"big", false, true, true, false, false}, Case{"neg", true, true, false, false, false},
        Case{"real", false, false, false, false, false},
        Case{"b", false, false, false, true, false}, Case{"bn", true, true, true, false, false},
        Case{"u", false, false, true, false, false}, Case{"i64", false, true, false, false, false},
        Case{"huge", false, false, true, false, false},
        Case{"missing", false, false, false, false, false}}) {
    int32_t i = 0;
    int64_t l = 0;
    uint64_t u = 0;
    bool b = false;
    std::string s;
    EXPECT_EQ(GetInt32(doc, c.member, &i), c.as_int32) << c.member;
    EXPECT_EQ(GetInt64(doc, c.member, &l), c.as_int64) << c.member;
    EXPECT_EQ(GetUInt64(doc, c.member, &u), c.as_uint64) << c.member;
    EXPECT_EQ(GetBool(doc, c.member, &b), c.as_bool) << c.member;
    EXPECT_EQ(GetString(doc, c.member, &s), c.as_string) << c.member;
  }
  // Against a non-object the getter fails and leaves its output as it was.
  int32_t keep = 42;
  EXPECT_FALSE(GetInt32(Json::Value("not an object"), "i", &keep));
  EXPECT_EQ(keep, 42);
}

TEST(JsonTest, DeepNestingIsRefusedNotRecursedInto) {
  Json::Value doc;
  // 100000 open brackets must be refused with an error rather than recursed into, while 20 levels
  // still parse.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string error;
  EXPECT_FALSE(ParseJson(deep, &doc, &error));
  EXPECT_TRUE(ParseJson(std::string(20, '[') + std::string(20, ']'), &doc));
}

TEST(JsonTest, StyledFormUsesTabsAndSortedMembers) {
  Json::Value doc;
  doc["b"] = 1;
  doc["a"] = "\xE3\x82\xB2";
  // Members come out sorted by key though b was set first; the styled form indents with tabs and
  // writes " : ", the compact form has no spaces, and non-ASCII bytes pass through unescaped.
  EXPECT_EQ(ToStyledJson(doc), "{\n\t\"a\" : \"\xE3\x82\xB2\",\n\t\"b\" : 1\n}");
  EXPECT_EQ(ToCompactJson(doc), "{\"a\":\"\xE3\x82\xB2\",\"b\":1}");
}

}  // namespace
}  // namespace base
