#include "ui/toolkit/toolkit.h"

#include <algorithm>

#include "ui/toolkit/window.h"

namespace ui {
namespace {

constexpr std::string_view kResourceTop = "resources/";

}  // namespace

Toolkit& Toolkit::Get() {
  static Toolkit toolkit;
  return toolkit;
}

void Toolkit::Start(std::shared_ptr<const ResourceSource> source, std::string theme,
                    std::string code, LanguageTexts texts) {
  source_ = std::move(source);
  theme_ = std::move(theme);
  texts_ = std::move(texts);
  language_ = std::move(code);
  ++cache_generation_;
  LoadGlobal();
  if (texts_.load) texts_.load(language_);
}

void Toolkit::Shutdown() {
  // Oldest last, so each close finds the list as a user's closing would leave it.
  while (!windows_.empty()) {
    WindowImplBase* window = windows_.back();
    // The loop that would run a posted deletion is ending: a window that deletes itself on
    // close is deleted here instead.
    bool owned = window->delete_on_close();
    window->SetDeleteOnClose(false);
    window->Close(0);
    // A window that refused to leave the list would loop for ever.
    std::erase(windows_, window);
    if (owned) delete window;
  }
  source_.reset();
  texts_ = {};
  style_ = {};
  language_.clear();
  ++cache_generation_;
}

void Toolkit::SetSource(std::shared_ptr<const ResourceSource> source) {
  source_ = std::move(source);
  ++cache_generation_;
}

void Toolkit::LoadGlobal() {
  style_ = {};
  if (auto xml = ReadThemeFile("global.xml")) ParseGlobal(*xml, style_);
}

std::optional<std::string> Toolkit::ReadThemeFile(std::string_view path) const {
  if (!source_ || path.empty()) return std::nullopt;
  return source_->Read(ResolveRelative(std::string(kResourceTop) + theme_, path));
}

bool Toolkit::ThemeFileExists(std::string_view path) const {
  if (!source_ || path.empty()) return false;
  return source_->Exists(ResolveRelative(std::string(kResourceTop) + theme_, path));
}

std::string Toolkit::Text(std::string_view key) const {
  if (!texts_.lookup || key.empty()) return {};
  return texts_.lookup(key);
}

bool Toolkit::ReloadLanguage(std::string code) {
  if (code == language_) return false;
  language_ = std::move(code);
  // Images, fonts and classes are read again, then every open window is built anew.
  ++cache_generation_;
  LoadGlobal();
  if (texts_.load) texts_.load(language_);
  std::vector<WindowImplBase*> open = windows_;
  for (WindowImplBase* window : open) {
    if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) {
      window->ReloadSkin();
    }
  }
  return true;
}

void Toolkit::SetFontFaces(std::string regular, std::string bold) {
  regular_face_ = std::move(regular);
  bold_face_ = std::move(bold);
}

WindowImplBase* Toolkit::FindWindow(std::string_view class_name) const {
  for (WindowImplBase* window : windows_) {
    if (window->GetWindowClassName() == class_name) return window;
  }
  return nullptr;
}

void Toolkit::AddWindow(WindowImplBase* window) {
  if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) return;
  windows_.push_back(window);
  window->OnBecameLastWindow();
}

void Toolkit::RemoveWindow(WindowImplBase* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return;
  bool was_last = it + 1 == windows_.end();
  windows_.erase(it);
  // The window that is last again hears it, so it can apply what waited for the others.
  if (was_last && !windows_.empty()) windows_.back()->OnBecameLastWindow();
}

}  // namespace ui
