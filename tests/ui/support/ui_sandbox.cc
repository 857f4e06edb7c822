/*
 * Builds throwaway theme folders under the system temp directory, starts the toolkit either on
 * such a folder or on the shipped assets, and offers helpers that open a window, paint it into an
 * image and pump the Qt event loop. A UiSandbox creates its root on construction and, when
 * destroyed, shuts the toolkit down before deleting that folder, so windows opened on it should be
 * gone by then. Start wires language texts through two shared values: load records the current
 * code, and lookup reads the table under that code.
 */
#include "ui_sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <fstream>
#include <random>

#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/preview_support.h"

namespace ui::testing {

TestWindow::TestWindow(std::string folder, std::string file, std::string class_name)
    : folder_(std::move(folder)), file_(std::move(file)), class_name_(std::move(class_name)) {}

// Observers that copied the alive pointer can still read the flag after the window object is
// deleted, and so tell that it is gone.
TestWindow::~TestWindow() {
  *alive = false;
}

void TestWindow::InitWindow() {
  ++init_count;
  // The count rises before the hook runs, so on_init already sees the incremented init_count.
  if (on_init) on_init(*this);
}

UiSandbox::UiSandbox() {
  std::random_device rd;
  // A random suffix keeps separate sandboxes, in one run or in several, from sharing a root
  // folder.
  root_ = std::filesystem::temp_directory_path() / ("ui_sandbox_" + std::to_string(rd()));
  std::filesystem::create_directories(root_ / "resources/themes/default");
  std::filesystem::create_directories(root_ / "resources/lang");
}

UiSandbox::~UiSandbox() {
  // Shutdown comes first so the toolkit no longer reads from the folder when it is removed; the
  // error_code form of remove_all keeps a failed deletion from throwing out of the destructor.
  Toolkit::Get().Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void UiSandbox::WriteTheme(const std::string& path, const std::string& content) {
  auto full = theme() / path;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
}

void UiSandbox::WriteImage(const std::string& path, const QImage& image) {
  auto full = theme() / path;
  std::filesystem::create_directories(full.parent_path());
  image.save(QString::fromStdString(full.string()), "PNG");
}

void UiSandbox::Start(const std::string& code,
                      std::map<std::string, std::map<std::string, std::string>> texts) {
  // Both lambdas share the table and the current code through shared_ptrs, so they stay valid
  // after Start returns and each load changes what later lookups find.
  auto table = std::make_shared<decltype(texts)>(std::move(texts));
  auto current = std::make_shared<std::string>();
  LanguageTexts language;
  language.load = [current](std::string_view c) { *current = std::string(c); };
  language.lookup = [table, current](std::string_view key) {
    auto lang = table->find(*current);
    // An unknown language or an unknown key gives an empty string rather than failing.
    if (lang == table->end()) return std::string();
    auto it = lang->second.find(std::string(key));
    return it == lang->second.end() ? std::string() : it->second;
  };
  Toolkit::Get().Start(MakeDiskSource(root_.string()), "themes/default", code, language);
}

void StartShippedTheme(const std::string& code) {
  // Read from the source tree as the launcher reads its resources folder with no package open.
  static resources::ResourcePackage package;
  // Both are static so they outlive this call for as long as the toolkit runs on them; Close drops
  // whatever an earlier call had opened before the disk folder is set again.
  static resources::LanguageTexts texts;
  package.Close();
  package.SetDiskFolder(LAUNCHER_ASSETS_DIR);
  Toolkit::Get().SetFontFaces(PreviewRegularFace(), PreviewBoldFace());
  Toolkit::Get().Start(MakePackageSource(package), "themes/default", code,
                       MakeLanguageTexts(texts, package));
}

std::unique_ptr<TestWindow> OpenWindow(const std::string& folder, const std::string& file,
                                       const std::string& class_name) {
  auto window = std::make_unique<TestWindow>(folder, file, class_name);
  // With delete-on-close off, the returned unique_ptr stays the only owner, so a test that closes
  // the window does not have it freed underneath it.
  window->SetDeleteOnClose(false);
  window->Create(nullptr, class_name);
  window->Layout();
  return window;
}

QImage Render(WindowImplBase& window) {
  // Layout runs first so skin_size and control positions are current; the image starts transparent
  // so unpainted pixels stay empty, and painter.end() finishes painting before the image is
  // returned.
  window.Layout();
  SizeValue size = window.skin_size();
  QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  PaintContext context(painter, window.GetSkinFolder());
  window.PaintAll(context);
  painter.end();
  return image;
}

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    // Each pass processes pending events for at most 10 ms; once the timeout has passed while done
    // is still false, false is returned without calling done again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace ui::testing
