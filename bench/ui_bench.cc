// Building and painting the main window offscreen from the shipped theme: the skin read and
// built with the eight pages the window inserts, laid out, and painted into an image. The first
// round reads and decodes every image (cold caches); the rest find them cached, as a language
// reload after the start does not (it drops the caches, so it costs about a cold round).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/preview_support.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

namespace {

class MainSkin : public ui::WindowImplBase {
 public:
  std::string GetSkinFolder() const override { return "main"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return "Launcher"; }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  resources::ResourcePackage package;
  package.SetDiskFolder(LAUNCHER_ASSETS_DIR);
  resources::LanguageTexts texts;
  ui::Toolkit& toolkit = ui::Toolkit::Get();
  toolkit.SetTextAntiAlias(true);
  toolkit.SetFontFaces(ui::PreviewRegularFace(), ui::PreviewBoldFace());
  toolkit.Start(ui::MakePackageSource(package), "themes/default", "en",
                ui::MakeLanguageTexts(texts, package));

  std::vector<double> build_ms, paint_ms, total_ms;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<MainSkin>();
    window->SetDeleteOnClose(false);
    window->Create(nullptr, "Launcher");
    ui::InsertWindowPages(*window);
    window->Layout();
    double built = timer.nsecsElapsed() / 1e6;
    ui::SizeValue size = window->skin_size();
    QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      ui::PaintContext context(painter, window->GetSkinFolder());
      window->PaintAll(context);
    }
    double total = timer.nsecsElapsed() / 1e6;
    build_ms.push_back(built);
    paint_ms.push_back(total - built);
    total_ms.push_back(total);
    if (i == 0) {
      std::printf(
          "cold round (images read and decoded): build %.2f ms, paint %.2f ms, total %.2f ms\n",
          built, total - built, total);
    }
    window->Close();
  }
  if (rounds > 1) {
    build_ms.erase(build_ms.begin());
    paint_ms.erase(paint_ms.begin());
    total_ms.erase(total_ms.begin());
    std::printf("warm rounds (median of %d): build %.2f ms, paint %.2f ms\n", rounds - 1,
                Median(build_ms), Median(paint_ms));
    std::printf("main window built and painted offscreen: %.2f ms (median, warm)\n",
                Median(total_ms));
  }
  toolkit.Shutdown();
  return 0;
}
