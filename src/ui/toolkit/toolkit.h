// The toolkit's process-wide side, on thread 0: where skins come from, global.xml, the language
// texts, the launcher's font faces and text smoothing, the image language and channel rules,
// and the list of open windows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/skin_document.h"

namespace ui {

class WindowImplBase;

// Language texts: the lookup of a "STRING_" key in the current table, and the loading of a
// language's table by code. Supplied by the resources side; both may be empty.
struct LanguageTexts {
  std::function<std::string(std::string_view key)> lookup;
  std::function<void(std::string_view code)> load;
};

class Toolkit {
 public:
  static Toolkit& Get();

  // Starts on thread 0: `source` gives files below "resources/", `theme` is the theme folder
  // inside it ("themes/default"); global.xml is read and the language `code` loaded.
  void Start(std::shared_ptr<const ResourceSource> source, std::string theme, std::string code,
             LanguageTexts texts = {});
  // Closes every window still open and forgets the source, caches and texts.
  void Shutdown();
  // Replaces the source (a new package opened); caches are dropped.
  void SetSource(std::shared_ptr<const ResourceSource> source);

  const GlobalStyle& style() const { return style_; }
  const std::string& theme() const { return theme_; }
  // A file of the theme, by its path inside the theme ("main/skin.xml").
  std::optional<std::string> ReadThemeFile(std::string_view path) const;
  bool ThemeFileExists(std::string_view path) const;

  // The text of a language key in the current table; empty when absent.
  std::string Text(std::string_view key) const;
  const std::string& language() const { return language_; }
  // The live reload: when `code` differs from the current language, drops the caches, reloads
  // global.xml and the language table and rebuilds every open window from its skin. False when
  // the code is the current one (nothing happens then).
  bool ReloadLanguage(std::string code);

  // The launcher's faces for regular and bold text; empty keeps the family names of global.xml.
  void SetFontFaces(std::string regular, std::string bold);
  const std::string& regular_face() const { return regular_face_; }
  const std::string& bold_face() const { return bold_face_; }
  void SetTextAntiAlias(bool on) { anti_alias_ = on; }
  bool text_anti_alias() const { return anti_alias_; }
  // The tag of language-adapted images; empty means the current language.
  void SetImageLanguageTag(std::string tag) { image_language_tag_ = std::move(tag); }
  const std::string& image_language_tag() const { return image_language_tag_; }
  // Controls with a `channel` list are shown only when it holds this tag.
  void SetChannelTag(std::string tag) { channel_tag_ = std::move(tag); }
  const std::string& channel_tag() const { return channel_tag_; }

  // Open windows, oldest first.
  const std::vector<WindowImplBase*>& windows() const { return windows_; }
  WindowImplBase* FindWindow(std::string_view class_name) const;
  void AddWindow(WindowImplBase* window);
  void RemoveWindow(WindowImplBase* window);

  // Bumped whenever cached images must be read again.
  int cache_generation() const { return cache_generation_; }

 private:
  void LoadGlobal();

  std::shared_ptr<const ResourceSource> source_;
  std::string theme_ = "themes/default";
  std::string language_;
  LanguageTexts texts_;
  GlobalStyle style_;
  std::string regular_face_;
  std::string bold_face_;
  bool anti_alias_ = false;
  std::string image_language_tag_;
  std::string channel_tag_ = "JP";
  std::vector<WindowImplBase*> windows_;
  int cache_generation_ = 0;
};

}  // namespace ui
