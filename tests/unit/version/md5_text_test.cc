/*
 * Checks the text rules for MD5 digests and version map entries: digest comparison that ignores
 * letter case, recognition of 32-character hexadecimal text, and whether an entry's digest and
 * size allow it to be checked against a file.
 */
#include "version/md5_text.h"

#include <array>

#include <gtest/gtest.h>

namespace version {
namespace {

TEST(Md5TextTest, DigestsCompareWithoutCase) {
  EXPECT_TRUE(SameMd5("d46f25f9c3417c303ff53e50008a70ce", "D495655882F9D46F63A4F23FEACB0C09"));
  EXPECT_TRUE(SameMd5("", ""));
  EXPECT_FALSE(SameMd5("d46f25f9c3417c303ff53e50008a70ce", "d44248aea83174f7ddde5bc7b0908a85"));
  EXPECT_FALSE(SameMd5("d46f25f9c3417c303ff53e50008a70ce", "d46f25f9c3417c303ff53e50008a70c"));
  // Only letters fold: '@' and '`' sit right before 'A' and 'a'.
  EXPECT_FALSE(SameMd5("@", "`"));
  // Digest text is exactly 32 hexadecimal characters in either case, mixed case included.
  EXPECT_TRUE(IsMd5Text("D41d8cd98f00b204e9800998ecf8427E"));
  EXPECT_FALSE(IsMd5Text("d46f25f9c3417c303ff53e50008a70cg"));
  EXPECT_FALSE(IsMd5Text("d46f25f9c3417c303ff53e50008a70c"));
  EXPECT_FALSE(IsMd5Text(""));
}

TEST(Md5TextTest, EntriesThatCanBeChecked) {
  struct Case {
    VersionFileEntry entry;
    bool checkable;
  };
  constexpr char kContent[] = "9e107d9d372bb6826bd81d3542a419d6";
  // An entry can be checked only with a valid digest and a size from 0 to kMaxFileSize, and a size
  // of 0 is accepted only with the empty file's digest.
  const std::array cases = {
      Case{{kContent, 43}, true},
      Case{{"9E107D9D372BB6826BD81D3542A419D6", 43}, true},
      Case{{"d46f25f9c3417c303ff53e50008a70ce", 0}, true},    // an empty file
      Case{{"D495655882F9D46F63A4F23FEACB0C09", 0}, true},    // the same, upper case
      Case{{kContent, 0}, false},                             // size 0, content's digest
      Case{{kContent, -1}, false},                            // negative size
      Case{{"d46f25f9c3417c303ff53e50008a70ce", -1}, false},  // negative size, empty digest
      Case{{kContent, 53687091200}, true},                    // a 50 GiB archive
      Case{{kContent, kMaxFileSize}, true},
      Case{{kContent, kMaxFileSize + 1}, false},
      Case{{kContent, INT64_MAX}, false},
      Case{{"", 43}, false},  // no md5
      Case{{"", 0}, false},
      Case{{"not a digest", 43}, false},
      Case{{std::string(kContent) + "00", 43}, false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(EntryCanBeChecked(c.entry, &why), c.checkable) << c.entry.md5 << " " << c.entry.size;
    // The reason text is filled exactly when the entry is refused.
    EXPECT_EQ(why.empty(), c.checkable) << c.entry.md5 << " " << c.entry.size;
  }
  // A null reason pointer is accepted.
  EXPECT_FALSE(EntryCanBeChecked({"", 1}, nullptr));
}

}  // namespace
}  // namespace version
