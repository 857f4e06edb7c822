// Test support for the toolkit: a temporary theme folder, the toolkit started on it (or on the
// shipped theme), windows opened by their skin, renders, and waiting on the Qt loop.
#pragma once

#include <QImage>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

namespace ui::testing {

// A window of any skin; records how often it became the last window and how often it was
// initialised.
class TestWindow : public WindowImplBase {
 public:
  TestWindow(std::string folder, std::string file, std::string class_name = "TestWindow");
  ~TestWindow() override;
  std::string GetSkinFolder() const override { return folder_; }
  std::string GetSkinFile() const override { return file_; }
  std::string GetWindowClassName() const override { return class_name_; }
  void OnBecameLastWindow() override { ++became_last; }

  // How often the window heard that it became the last open window.
  int became_last = 0;
  int init_count = 0;
  std::function<void(TestWindow&)> on_init;
  // Set to false when the window object is deleted.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

 protected:
  void InitWindow() override;

 private:
  std::string folder_;
  std::string file_;
  std::string class_name_;
};

// A sandbox folder holding "resources/themes/default" and "resources/lang".
class UiSandbox {
 public:
  UiSandbox();
  ~UiSandbox();
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path theme() const { return root_ / "resources/themes/default"; }
  // Writes a file of the theme (path inside it), creating folders.
  void WriteTheme(const std::string& path, const std::string& content);
  // Writes an image of the theme from code.
  void WriteImage(const std::string& path, const QImage& image);
  // Starts the toolkit on this sandbox with the language `code` and texts per language.
  void Start(const std::string& code = "en",
             std::map<std::string, std::map<std::string, std::string>> texts = {});

 private:
  std::filesystem::path root_;
};

// Starts the toolkit on the shipped theme of the source tree, texts from its language files.
void StartShippedTheme(const std::string& code = "en");

// Opens a window (not deleted on close; the caller owns it) and lays it out.
std::unique_ptr<TestWindow> OpenWindow(const std::string& folder, const std::string& file,
                                       const std::string& class_name = "TestWindow");
// The window painted into an image of its size.
QImage Render(WindowImplBase& window);
// Runs the Qt loop until `done` holds or `timeout_ms` passed; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000);

}  // namespace ui::testing
