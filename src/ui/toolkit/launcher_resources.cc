/*
 * Connects the toolkit to the launcher's resources: an adapter that serves toolkit paths from the
 * resource package, a pair of closures over the language table, and the start call that passes
 * both along with the chosen font faces. The adapter and the closures hold references to the
 * package and the table, not copies, so both must outlive every use the toolkit makes of them.
 */
#include "ui/toolkit/launcher_resources.h"

#include "resources/fonts.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"

namespace ui {
namespace {

constexpr std::string_view kTop = "resources/";

class PackageSource : public ResourceSource {
 public:
  explicit PackageSource(const resources::ResourcePackage& package) : package_(package) {}

  std::optional<std::string> Read(std::string_view path) const override {
    // Paths outside the prefix are not found; the prefix is cut before reading, so
    // "resources/themes/default/a.png" reads "themes/default/a.png".
    if (!path.starts_with(kTop)) return std::nullopt;
    return package_.Read(path.substr(kTop.size()));
  }
  // Answers by reading the whole file.
  bool Exists(std::string_view path) const override { return Read(path).has_value(); }

 private:
  const resources::ResourcePackage& package_;
};

}  // namespace

std::shared_ptr<ResourceSource> MakePackageSource(const resources::ResourcePackage& package) {
  return std::make_shared<PackageSource>(package);
}

LanguageTexts MakeLanguageTexts(resources::LanguageTexts& texts,
                                const resources::ResourcePackage& package) {
  LanguageTexts out;
  // Both closures capture by reference, hence the lifetime rule above.
  out.lookup = [&texts](std::string_view key) { return texts.Text(key); };
  out.load = [&texts, &package](std::string_view code) { texts.Load(std::string(code), package); };
  return out;
}

void StartLauncherToolkit(const resources::ResourcePackage& package,
                          resources::LanguageTexts& texts, const std::string& code) {
  Toolkit& toolkit = Toolkit::Get();
  const resources::FontChoice& fonts = resources::CurrentFontChoice();
  // Empty families (fonts not installed) keep the family names of global.xml.
  toolkit.SetFontFaces(fonts.regularFamily, fonts.boldFamily);
  toolkit.SetTextAntiAlias(fonts.antiAlias);
  toolkit.Start(MakePackageSource(package), "themes/default", code,
                MakeLanguageTexts(texts, package));
}

}  // namespace ui
