/*
 * Gives preview tools fixed face names, and fills a loaded window's tab boxes with the pages its
 * skin takes. The pages are looked up by the window's skin folder and file, and the table lists
 * them in insertion order for each container.
 */
#include "ui/toolkit/preview_support.h"

#include <map>
#include <vector>

#include "ui/toolkit/box.h"
#include "ui/toolkit/window.h"

namespace ui {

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
  // The key is folder and file joined by a slash: "main" and "skin.xml" give "main/skin.xml". Any
  // skin not in the table gets no pages.
  auto it = table.find(window.GetSkinFolder() + "/" + window.GetSkinFile());
  if (it == table.end()) return;
  // Each container counts its own insert position from 0, so pages keep table order. setting_btns
  // takes its labels at 0, 1 and 2, and setting_pages starts again at 0.
  std::map<std::string, int> next;
  for (const Fragment& fragment : it->second) {
    auto* box = window.Find<Box>(fragment.container);
    // A skin without the named container simply skips that container's pages.
    if (!box) continue;
    auto page = std::make_unique<VBox>();
    if (!page->LoadFragment(fragment.file)) continue;
    // A fragment that fails to load never reaches this line, so it does not advance its
    // container's position.
    box->AddAt(std::move(page), next[fragment.container]++);
  }
}

}  // namespace ui
