// skin-preview WINDOW OUT.png [--lang CODE] [--resources DIR] [--page TAB=INDEX]
//              [--hover NAME] [--press NAME] [--image-tag TAG] [--package ZIP]
// Renders a window's skin offscreen to a PNG, with its texts in the language CODE and the pages
// the launcher inserts into its tab boxes. WINDOW is a skin folder ("main", "setting",
// "msgbox", "optionsbox", "setup", "predlc", "predlc_popup") or a skin path inside the theme.
// TAG is the image language tag (the launcher uses "ja"); without it language-adapted images
// follow CODE. ZIP renders from a resource package instead of the folder DIR.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/preview_support.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

namespace {

class PreviewWindow : public ui::WindowImplBase {
 public:
  PreviewWindow(std::string folder, std::string file)
      : folder_(std::move(folder)), file_(std::move(file)) {}
  std::string GetSkinFolder() const override { return folder_; }
  std::string GetSkinFile() const override { return file_; }
  std::string GetWindowClassName() const override { return "SkinPreview"; }

 private:
  std::string folder_;
  std::string file_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: skin-preview WINDOW OUT.png [--lang CODE] [--resources DIR] "
               "[--page TAB=INDEX] [--hover NAME] [--press NAME] [--image-tag TAG] "
               "[--package ZIP]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string window_name = argv[1];
  std::string out = argv[2];
  std::string lang = "en";
  std::string root = std::string(LAUNCHER_SOURCE_DIR) + "/assets";
  std::vector<std::pair<std::string, int>> pages;
  std::string hover, press, image_tag, package_path;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--lang") {
      lang = value;
    } else if (arg == "--resources") {
      root = value;
    } else if (arg == "--page") {
      size_t eq = value.find('=');
      if (eq == std::string::npos) return Usage();
      pages.emplace_back(value.substr(0, eq), std::atoi(value.c_str() + eq + 1));
    } else if (arg == "--package") {
      package_path = value;
    } else if (arg == "--image-tag") {
      image_tag = value;
    } else if (arg == "--hover") {
      hover = value;
    } else if (arg == "--press") {
      press = value;
    } else {
      return Usage();
    }
  }

  QApplication app(argc, argv);
  // Read as the launcher reads: from a package when one is named, else from the disk below DIR.
  resources::ResourcePackage package;
  package.SetDiskFolder(root);
  if (!package_path.empty() && !package.OpenFile(package_path)) {
    std::fprintf(stderr, "skin-preview: %s is not a readable package\n", package_path.c_str());
    return 1;
  }
  resources::LanguageTexts texts;
  ui::Toolkit& toolkit = ui::Toolkit::Get();
  toolkit.SetTextAntiAlias(true);
  toolkit.SetImageLanguageTag(image_tag);
  toolkit.SetFontFaces(ui::PreviewRegularFace(), ui::PreviewBoldFace());
  toolkit.Start(ui::MakePackageSource(package), "themes/default", lang,
                ui::MakeLanguageTexts(texts, package));

  std::string folder, file;
  if (window_name.find(".xml") != std::string::npos) {
    size_t slash = window_name.rfind('/');
    folder = slash == std::string::npos ? "" : window_name.substr(0, slash);
    file = slash == std::string::npos ? window_name : window_name.substr(slash + 1);
  } else if (window_name == "predlc_popup") {
    folder = "predlc";
    file = "popup_skin.xml";
  } else {
    folder = window_name;
    file = "skin.xml";
  }
  std::string path = folder.empty() ? file : folder + "/" + file;
  if (!toolkit.ThemeFileExists(path)) {
    std::fprintf(stderr, "skin-preview: no skin %s in resources/themes/default of %s\n",
                 path.c_str(), package_path.empty() ? root.c_str() : package_path.c_str());
    return 1;
  }

  auto* window = new PreviewWindow(folder, file);
  window->SetDeleteOnClose(false);
  window->Create(nullptr, "preview");
  ui::InsertWindowPages(*window);
  for (const auto& [name, index] : pages) {
    if (auto* tab = window->Find<ui::TabBox>(name)) tab->SelectItem(index);
  }
  window->ShowWindow(true);
  window->Layout();
  auto centre = [window](const std::string& name, int& x, int& y) {
    ui::Control* c = window->FindControl(name);
    if (!c) return false;
    x = c->pos().x + c->pos().width / 2;
    y = c->pos().y + c->pos().height / 2;
    return true;
  };
  int x = 0, y = 0;
  if (!hover.empty() && centre(hover, x, y)) window->MouseMove(x, y);
  if (!press.empty() && centre(press, x, y)) window->MouseDown(x, y);
  bool saved = window->SaveImage(out);
  delete window;
  toolkit.Shutdown();
  if (!saved) {
    std::fprintf(stderr, "skin-preview: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
