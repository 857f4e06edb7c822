#include "ui/toolkit/preview_support.h"

#include <map>
#include <vector>

#include "ui/toolkit/box.h"
#include "ui/toolkit/window.h"

namespace ui {
namespace {

std::string_view TrimLine(std::string_view s) {
  auto drop = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

std::string Unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == 'r')) {
      out += value[i + 1] == 'n' ? '\n' : '\r';
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

LanguageTexts PreviewLanguageTexts(std::shared_ptr<const ResourceSource> source) {
  auto table = std::make_shared<std::map<std::string, std::string, std::less<>>>();
  LanguageTexts texts;
  texts.lookup = [table](std::string_view key) {
    auto it = table->find(key);
    return it == table->end() ? std::string() : Unescape(it->second);
  };
  texts.load = [table, source](std::string_view code) {
    table->clear();
    auto file = source->Read("resources/lang/" + std::string(code) + ".ini");
    if (!file) return;
    size_t start = 0;
    while (start < file->size()) {
      size_t end = file->find('\n', start);
      if (end == std::string::npos) end = file->size();
      std::string_view line = TrimLine(std::string_view(*file).substr(start, end - start));
      start = end + 1;
      size_t eq = line.find('=');
      if (eq == std::string_view::npos || line.find('=', eq + 1) != std::string_view::npos)
        continue;
      (*table)[std::string(TrimLine(line.substr(0, eq)))] =
          std::string(TrimLine(line.substr(eq + 1)));
    }
  };
  return texts;
}

std::string PreviewRegularFace() {
  return "Noto Sans CJK JP";
}
std::string PreviewBoldFace() {
  return "Noto Sans CJK JP";
}

void InsertWindowPages(WindowImplBase& window) {
  struct Fragment {
    const char* container;
    const char* file;
  };
  static const std::map<std::string, std::vector<Fragment>> table = {
      {"main/skin.xml",
       {{"tab_assets", "main/tab_asset_none.xml"},
        {"tab_assets", "main/tab_asset_setup.xml"},
        {"tab_assets", "main/tab_asset_download.xml"},
        {"tab_assets", "main/tab_asset_check.xml"},
        {"tab_predlc", "main/tab_predlc_none.xml"},
        {"tab_predlc", "main/tab_predlc_before.xml"},
        {"tab_predlc", "main/tab_predlc_download.xml"},
        {"tab_predlc", "main/tab_predlc_finish.xml"}}},
      {"setting/skin.xml",
       {{"setting_btns", "setting/tab_label.xml"},
        {"setting_btns", "setting/tab_label.xml"},
        {"setting_btns", "setting/tab_label.xml"},
        {"setting_pages", "setting/tab_page0.xml"},
        {"setting_pages", "setting/tab_page1.xml"},
        {"setting_pages", "setting/tab_page2.xml"}}},
  };
  auto it = table.find(window.GetSkinFolder() + "/" + window.GetSkinFile());
  if (it == table.end()) return;
  std::map<std::string, int> next;
  for (const Fragment& fragment : it->second) {
    auto* box = window.Find<Box>(fragment.container);
    if (!box) continue;
    auto page = std::make_unique<VBox>();
    if (!page->LoadFragment(fragment.file)) continue;
    box->AddAt(std::move(page), next[fragment.container]++);
  }
}

}  // namespace ui
