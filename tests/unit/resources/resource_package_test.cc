#include "resources/resource_package.h"

#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "resources/open_package.h"
#include "resources_fixture.h"

namespace resources {
namespace {

TEST(ResourcePackageTest, PathsStayBelowTheTopFolder) {
  struct Case {
    const char* relative;
    std::optional<std::string> inside;
  };
  const std::array<Case, 8> kCases = {{
      {"lang/en.ini", "resources/lang/en.ini"},
      {"themes\\default\\global.xml", "resources/themes/default/global.xml"},
      {"./themes//default/main/../menu/img.png", "resources/themes/default/menu/img.png"},
      {"/lang/en.ini", "resources/lang/en.ini"},
      {"../setting.json", std::nullopt},
      {"lang/../../x", std::nullopt},
      {"", std::nullopt},
      {"lang/..", std::nullopt},
  }};
  for (const Case& c : kCases) {
    EXPECT_EQ(ResourcePackage::NormalizePath(c.relative), c.inside) << c.relative;
  }
}

class PackageTest : public SandboxTest {
 protected:
  // A package whose en.ini names where it came from.
  void WritePackage(const std::string& name, const std::string& origin) {
    WriteZip(name, {{"resources/lang/en.ini", "STRING_ORIGIN=" + origin + "\n"},
                    {"resources/themes/default/common_config.json", "{}"}});
  }
  std::optional<std::string> Origin(const ResourcePackage& package) {
    auto text = package.Read("lang/en.ini");
    if (!text) return std::nullopt;
    return text->substr(text->find('=') + 1, text->find('\n') - text->find('=') - 1);
  }
  PackagePlaces Places() {
    PackagePlaces places;
    places.launcherFolder = dir_.string();
    places.updateFolder = Path("update");
    embedded_ = Bytes("embedded.zip");
    places.embedded = embedded_;
    return places;
  }
  std::vector<uint8_t> embedded_;
};

// Incompressible bytes.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return bytes;
}

TEST_F(PackageTest, ReadsFromFileMemoryAndDisk) {
  WritePackage("a.zip", "file");
  Write("resources/lang/en.ini", "STRING_ORIGIN=disk\n");
  ResourcePackage package;
  package.SetDiskFolder(dir_.string());
  EXPECT_FALSE(package.IsOpen());
  EXPECT_EQ(Origin(package), "disk");

  ASSERT_TRUE(package.OpenFile(Path("a.zip")));
  EXPECT_EQ(Origin(package), "file");
  EXPECT_EQ(package.Read("themes/default/common_config.json"), "{}");
  EXPECT_EQ(package.Read("lang/missing.ini"), std::nullopt);
  EXPECT_EQ(package.Read("lang"), std::nullopt);  // a folder is no file

  WritePackage("b.zip", "memory");
  std::vector<uint8_t> bytes = Bytes("b.zip");
  ASSERT_TRUE(package.OpenMemory(bytes));
  EXPECT_EQ(Origin(package), "memory");

  package.Close();
  EXPECT_EQ(Origin(package), "disk");
  // A failed open leaves no package open, not the previous one.
  ASSERT_TRUE(package.OpenMemory(bytes));
  EXPECT_FALSE(package.OpenFile(Path("missing.zip")));
  EXPECT_FALSE(package.IsOpen());
  EXPECT_FALSE(package.OpenMemory({}));
}

TEST_F(PackageTest, DamagedArchivesAndEntries) {
  WritePackage("good.zip", "good");
  std::string good = Read("good.zip");
  // Cut short, or not an archive at all: refused at the door.
  Write("short.zip", good.substr(0, good.size() - 30));
  Write("text.zip", "not a zip");
  ResourcePackage package;
  EXPECT_FALSE(package.OpenFile(Path("short.zip")));
  EXPECT_FALSE(package.OpenFile(Path("text.zip")));
  std::vector<uint8_t> bytes(good.begin(), good.end());
  bytes.resize(bytes.size() - 30);
  EXPECT_FALSE(package.OpenMemory(bytes));

  // A stored entry whose bytes were changed fails its checksum: it reads as missing, never as
  // a wrong file.
  WriteZip("stored.zip", {{"resources/lang/en.ini", "STRING_ORIGIN=stored\n"}});
  std::string stored = Read("stored.zip");
  size_t at = stored.find("stored\n");
  ASSERT_NE(at, std::string::npos);
  stored[at] = 'X';
  Write("stored.zip", stored);
  if (package.OpenFile(Path("stored.zip"))) {
    EXPECT_EQ(package.Read("lang/en.ini"), std::nullopt);
  }
}

// Where the launcher's package comes from: beside the launcher, else the executable's copy,
// else the disk.
TEST_F(PackageTest, SourceOrder) {
  WritePackage("embedded.zip", "embedded");
  Write("resources/lang/en.ini", "STRING_ORIGIN=disk\n");
  struct Case {
    const char* name;
    const char* beside;  // contents of resources.zip: "" none, "zip" a package, else bytes
    bool embedded;
    PackageSource source;
    const char* origin;
  };
  const std::array<Case, 5> kCases = {{
      {"beside wins", "zip", true, PackageSource::kBesideLauncher, "beside"},
      {"embedded without beside", "", true, PackageSource::kEmbedded, "embedded"},
      {"damaged beside", "PK\x03\x04 damaged", true, PackageSource::kEmbedded, "embedded"},
      {"disk without either", "", false, PackageSource::kDisk, "disk"},
      {"damaged beside, no embedded", "damaged", false, PackageSource::kDisk, "disk"},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("resources.zip"));
    std::filesystem::remove_all(Path("update"));
    if (std::string(c.beside) == "zip") {
      WritePackage("resources.zip", "beside");
    } else if (*c.beside) {
      Write("resources.zip", c.beside);
    }
    PackagePlaces places = Places();
    if (!c.embedded) places.embedded = {};
    ResourcePackage package;
    EXPECT_EQ(OpenResourcePackage(package, places), c.source);
    EXPECT_EQ(Origin(package), c.origin);
  }
}

// A package that lies about a file's size, or holds a file that inflates past the limit, is
// refused whole at the door: the launcher falls back to its own copy, without allocating what
// the package claims and without reading the file whole.
TEST_F(PackageTest, APackageOverTheFileLimitGivesWayToTheEmbeddedOne) {
  WritePackage("embedded.zip", "embedded");
  const std::string kLiar = "resources/themes/default/main/bg.png";
  struct Case {
    const char* name;
    std::string contents;
    std::optional<uint32_t> declared;  // the size both headers claim, when it is not the truth
  };
  const std::string five_kb = Noise(5 * 1024, 3);
  const std::array<Case, 3> kCases = {{
      {"declares one byte over the limit, holds 5 KB", five_kb, kMaxEntryBytes + 1},
      {"declares 4 GiB, holds 5 KB", five_kb, 0xFFFFFFFEu},
      {"inflates to one byte over the limit", std::string(kMaxEntryBytes + 1, '\0'), std::nullopt},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteZip("resources.zip",
             {{"resources/lang/en.ini", "STRING_ORIGIN=beside\n"}, {kLiar, c.contents}});
    if (c.declared) DeclareSize("resources.zip", kLiar, *c.declared);
    ResourcePackage package;
    std::string refused;
    EXPECT_EQ(OpenResourcePackage(package, Places(), &refused), PackageSource::kEmbedded);
    EXPECT_EQ(Origin(package), "embedded");
    EXPECT_NE(refused.find(kLiar), std::string::npos) << refused;
    // From memory it is refused the same way.
    std::vector<uint8_t> bytes = Bytes("resources.zip");
    EXPECT_FALSE(package.OpenMemory(bytes));
  }
}

// What the limit still lets through: a file of exactly the limit, and files outside the top
// folder, which the launcher never reads, whatever they declare.
TEST_F(PackageTest, TheLimitItselfAndFilesOutsideTheTopFolderPass) {
  WritePackage("embedded.zip", "embedded");
  WriteZip("resources.zip", {{"resources/lang/en.ini", "STRING_ORIGIN=beside\n"},
                             {"resources/big.png", std::string(kMaxEntryBytes, 'x')},
                             {"notes/readme.txt", Noise(1024, 4)}});
  DeclareSize("resources.zip", "notes/readme.txt", 0xFFFFFFFEu);
  ResourcePackage package;
  std::string refused;
  ASSERT_EQ(OpenResourcePackage(package, Places(), &refused), PackageSource::kBesideLauncher)
      << refused;
  EXPECT_EQ(refused, "");
  std::optional<std::string> big = package.Read("big.png");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), kMaxEntryBytes);
}

// Without a package the same files come from the disk, under the same limit.
TEST_F(PackageTest, DiskFilesOverTheLimitReadAsMissing) {
  Write("resources/at_limit.png", std::string(kMaxEntryBytes, 'x'));
  Write("resources/over_limit.png", std::string(kMaxEntryBytes + 1, 'x'));
  ResourcePackage package;
  package.SetDiskFolder(dir_.string());
  EXPECT_EQ(package.Read("at_limit.png").value_or("").size(), kMaxEntryBytes);
  EXPECT_EQ(package.Read("over_limit.png"), std::nullopt);
}

// A resources.zip larger than a package may be is neither read whole nor copied.
TEST_F(PackageTest, AHugeResourcesZipIsNotCopied) {
  WritePackage("embedded.zip", "embedded");
  WritePackage("resources.zip", "beside");
  // Sparse: the test writes no such amount to the disk.
  std::filesystem::resize_file(Path("resources.zip"), kMaxPackageBytes + 1);
  ResourcePackage package;
  std::string refused;
  EXPECT_EQ(OpenResourcePackage(package, Places(), &refused), PackageSource::kEmbedded);
  EXPECT_EQ(Origin(package), "embedded");
  EXPECT_NE(refused.find("larger than"), std::string::npos) << refused;
  EXPECT_FALSE(std::filesystem::exists(Path("update/tmp_resources.zip")));
}

// The test the caller adds (the windowed launcher's skin check): a package that fails it gives
// way to the embedded one, with the caller's reason.
TEST_F(PackageTest, APackageTheCheckRefusesGivesWayToTheEmbeddedOne) {
  WritePackage("embedded.zip", "embedded");
  WritePackage("resources.zip", "beside");
  PackagePlaces places = Places();
  std::vector<std::string> asked;
  places.check = [&](const ResourcePackage& package) -> std::optional<std::string> {
    asked.push_back(Origin(package).value_or("?"));
    if (Origin(package) == "beside") return "main/skin.xml: no btn_game (Button)";
    return std::nullopt;
  };
  ResourcePackage package;
  std::string refused;
  EXPECT_EQ(OpenResourcePackage(package, places, &refused), PackageSource::kEmbedded);
  EXPECT_EQ(Origin(package), "embedded");
  EXPECT_EQ(refused, "main/skin.xml: no btn_game (Button)");
  EXPECT_EQ(asked, std::vector<std::string>{"beside"}) << "the embedded package is not asked";
}

TEST_F(PackageTest, BesideLauncherOpensThroughACopy) {
  WritePackage("embedded.zip", "embedded");
  WriteZip("resources.zip", {{"resources/lang/en.ini", "STRING_ORIGIN=first\n"},
                             {"resources/zy_filler.bin", Noise(256 * 1024, 7)},
                             {"resources/zz_filler.bin", Noise(256 * 1024, 8)}});
  ResourcePackage package;
  ASSERT_EQ(OpenResourcePackage(package, Places()), PackageSource::kBesideLauncher);
  EXPECT_EQ(Read("update/tmp_resources.zip"), Read("resources.zip"));
  // An update rewrites resources.zip in place while the package is open; the open copy is
  // untouched until the package is opened again. Incompressible bytes after the language file
  // keep it out of any read buffer that still holds the old archive's later parts.
  WriteZip("second.zip", {{"resources/lang/en.ini", "STRING_ORIGIN=second\n"},
                          {"resources/zy_filler.bin", Noise(256 * 1024, 1)},
                          {"resources/zz_filler.bin", Noise(256 * 1024, 2)}});
  Write("resources.zip", Read("second.zip"));
  EXPECT_EQ(Origin(package), "first");
  ASSERT_EQ(OpenResourcePackage(package, Places()), PackageSource::kBesideLauncher);
  EXPECT_EQ(Origin(package), "second");
}

}  // namespace
}  // namespace resources
