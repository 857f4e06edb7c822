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
