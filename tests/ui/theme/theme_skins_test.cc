// The shipped theme against what the windows look up: every window and fragment skin loads, holds
// each control the code finds by name with the kind the code casts it to, and names only images,
// colours, fonts, classes and language keys that exist.
#include <gtest/gtest.h>
#include <zip.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "resources/open_package.h"
#include "resources/resource_package.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/skin_builder.h"
#include "ui/toolkit/skin_check.h"
#include "ui/toolkit/skin_document.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"
#include "ui/windows/launcher_skins.h"

namespace {

namespace fs = std::filesystem;

// The source tree of the resource package (the folder holding "resources/").
const fs::path kAssets = fs::path(LAUNCHER_SOURCE_DIR) / "assets";
// Skin paths in the tables below are relative to this folder, and the images a skin names are
// relative to that skin's top folder under it.
const fs::path kTheme = kAssets / "resources" / "themes" / "default";

// A control the code looks up by name, with the kind it expects to find under that name.
struct Named {
  std::string_view name;
  std::string_view kind;
};

// A whole-window skin: the folder and file the window names, the size its root must declare, and
// the controls looked up in it.
struct WindowSkin {
  std::string_view folder;
  std::string_view file;
  int width;
  int height;
  std::vector<Named> controls;
};

// A skin loaded into a page of a host window rather than opened as a window of its own.
struct FragmentSkin {
  std::string_view path;         // relative to the theme, as the code passes it
  std::string_view host_folder;  // the window whose folder the fragment's images are relative to
  std::string_view root_kind;    // what the loading page becomes
  std::vector<Named> controls;
};

// Window -> control name -> kind, as the windows look them up.
const std::vector<WindowSkin>& Windows() {
  // Built once on first use; the predlc folder appears twice because it holds two window skins,
  // skin.xml and popup_skin.xml.
  static const std::vector<WindowSkin> windows = {
      {"main",
       "skin.xml",
       1340,
       750,
       {{"wnd_title", "Label"},
        {"text_version", "Label"},
        {"text_title_main", "Label"},
        {"text_title_sub", "Label"},
        {"btn_close", "Button"},
        {"btn_game", "Button"},
        {"btn_settings", "Button"},
        {"minbtn", "Button"},
        {"tab_assets", "TabBox"},
        {"tab_predlc", "TabBox"},
        {"webview", "CefControl"},
        {"webview_debug", "CefControl"},
        {"jump_links", "HBox"}}},
      {"msgbox",
       "skin.xml",
       504,
       320,
       {{"title", "Label"},
        {"content", "Label"},
        {"detail", "Label"},
        {"btn_yes", "Button"},
        {"btn_no", "Button"},
        {"btn_close", "Button"}}},
      {"optionsbox",
       "skin.xml",
       504,
       320,
       {{"content", "Label"},
        {"option_vlist", "VListBox"},
        {"btn_ok", "Button"},
        {"btn_close", "Button"}}},
      {"setup",
       "skin.xml",
       584,
       420,
       {{"text_set_path", "Label"},
        {"lable_need_space", "Label"},
        {"lable_free_space", "Label"},
        {"btn_ok", "Button"},
        {"btn_change", "Button"},
        {"btn_close", "Button"}}},
      {"predlc",
       "skin.xml",
       580,
       418,
       {{"text_size_value", "Label"},
        {"text_space_value", "Label"},
        {"text_size_title", "Label"},
        {"text_space_title", "Label"},
        {"size_box", "HBox"},
        {"space_box", "HBox"},
        {"btn_confirm", "Button"},
        {"btn_cancel", "Button"},
        {"btn_close", "Button"}}},
      {"predlc",
       "popup_skin.xml",
       318,
       212,
       {{"text_dlc_size", "Label"}, {"text_dlc_time", "Label"}, {"text_dlc_speed", "Label"}}},
      {"setting",
       "skin.xml",
       844,
       540,
       {{"setting_btns", "VListBox"},
        {"setting_pages", "VListBox"},
        {"btn_confirm", "Button"},
        {"btn_cancel", "Button"},
        {"btn_close", "Button"}}},
  };
  return windows;
}

const std::vector<FragmentSkin>& Fragments() {
  // Fragments with an empty control list are only checked to parse and to load into their page.
  static const std::vector<FragmentSkin> fragments = {
      {"main/tab_asset_none.xml", "main", "ListContainerElement", {}},
      {"main/tab_asset_setup.xml",
       "main",
       "ListContainerElement",
       {{"text_title", "Label"}, {"text_set_path", "Label"}, {"btn_set_path", "Button"}}},
      {"main/tab_asset_download.xml",
       "main",
       "ListContainerElement",
       {{"text_download_info", "Label"},
        {"text_download_time", "Label"},
        {"text_download_speed", "Label"},
        {"progress", "Progress"},
        {"btn_download_ctrl", "Button"}}},
      {"main/tab_asset_check.xml",
       "main",
       "ListContainerElement",
       {{"text_check_asset", "Label"}, {"progress", "Progress"}}},
      {"main/tab_predlc_none.xml", "main", "ListContainerElement", {}},
      {"main/tab_predlc_before.xml",
       "main",
       "ListContainerElement",
       {{"text_info", "Label"},
        {"btn_download_ctrl", "Button"},
        {"box_hint", "HBox"},
        {"text_title", "Label"}}},
      {"main/tab_predlc_download.xml",
       "main",
       "ListContainerElement",
       {{"text_title", "Label"},
        {"text_info", "Label"},
        {"progress", "Progress"},
        {"btn_download_ctrl", "Button"},
        {"box_hint", "HBox"}}},
      {"main/tab_predlc_finish.xml", "main", "ListContainerElement", {{"text_info", "Label"}}},
      {"main/scroll_dot.xml", "main", "ListContainerElement", {{"btn_dot", "Button"}}},
      {"main/scroll_page.xml", "main", "ListContainerElement", {{"bk_image", "Control"}}},
      {"main/tab_label.xml", "main", "ListContainerElement", {{"tab_name", "Label"}}},
      {"main/tab_page.xml", "main", "VListBox", {}},
      {"main/news_item.xml",
       "main",
       "ListContainerElement",
       {{"news_content", "Label"}, {"news_date", "Label"}}},
      {"setting/tab_label.xml", "setting", "ListContainerElement", {{"tab_name", "Label"}}},
      {"setting/tab_page0.xml",
       "setting",
       "ListContainerElement",
       {{"vbox_set_language", "VBox"},
        {"combo_set_language", "Combo"},
        {"speed_tip", "Control"},
        {"predlc_speed_tip", "Control"},
        {"checkbox_start", "CheckBox"},
        {"option_trayicon", "Option"},
        {"option_exit", "Option"},
        {"option_on", "Option"},
        {"option_off", "Option"},
        {"option_nolimit_speed", "Option"},
        {"option_limit_speed", "Option"},
        {"text_speed", "RichEdit"},
        {"predlc_option_nolimit_speed", "Option"},
        {"predlc_option_limit_speed", "Option"},
        {"predlc_text_speed", "RichEdit"}}},
      {"setting/tab_page1.xml",
       "setting",
       "ListContainerElement",
       {{"local_tip", "Control"},
        {"repair_tip", "Control"},
        {"text_game_path", "Label"},
        {"btn_find_game", "Button"},
        {"btn_repair_game", "Button"}}},
      {"setting/tab_page2.xml",
       "setting",
       "ListContainerElement",
       {{"btn_launcher_update", "Button"},
        {"btn_game_update", "Button"},
        {"label_launcher_version", "Label"},
        {"label_game_version", "Label"},
        {"btn_agreement", "Button"},
        {"btn_privacy", "Button"}}},
  };
  return fragments;
}

std::string ReadFile(const fs::path& path) {
  // Reads the whole file as bytes; when the file cannot be opened the result stays empty, which
  // ParseTheme then reports.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A window of the theme, built the way the launcher builds its own; web views come from the
// factory as the main window's does.
class ThemeWindow : public ui::WindowImplBase {
 public:
  ThemeWindow(std::string folder, std::string file)
      : folder_(std::move(folder)), file_(std::move(file)) {
    // Delete-on-close is off so each test's stack object can be closed and then destroyed normally
    // at the end of its scope.
    SetDeleteOnClose(false);
  }
  std::string GetSkinFolder() const override { return folder_; }
  std::string GetSkinFile() const override { return file_; }
  std::string GetWindowClassName() const override { return "ThemeWindow"; }

 protected:
  // Only CefControl is made here, as a plain Control carrying that kind name, so main/skin.xml's
  // web views build without a web engine; every other kind gets nullptr.
  std::unique_ptr<ui::Control> CreateControl(std::string_view kind) override {
    if (kind == "CefControl") return std::make_unique<ui::Control>("CefControl");
    return nullptr;
  }

 private:
  std::string folder_;
  std::string file_;
};

class ThemeSkins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One toolkit start serves the whole suite, on the source-tree assets in English; the package
    // test switches the source and sets it back at its end.
    ui::Toolkit::Get().Start(ui::MakeDiskSource(kAssets.string()), "themes/default", "en");
  }
  static void TearDownTestSuite() { ui::Toolkit::Get().Shutdown(); }
};

// Every attribute value of a skin tree, with the element's tag, depth first.
template <class F>
void ForEachAttribute(const ui::SkinElement& element, F&& f) {
  // An element's own attributes come before its children's, so f sees a parent's values before
  // those of anything inside it.
  for (const auto& [name, value] : element.attributes) f(element, name, value);
  for (const auto& child : element.children) ForEachAttribute(child, f);
}

template <class F>
void ForEachElement(const ui::SkinElement& element, F&& f) {
  // Pre-order: the element itself first, then each child subtree in document order.
  f(element);
  for (const auto& child : element.children) ForEachElement(child, f);
}

// Uses EXPECT rather than ASSERT, so a failure is recorded and the tree, possibly empty, is still
// returned; the toolkit's style is passed so classes are expanded against Global.
ui::SkinElement ParseTheme(std::string_view path) {
  ui::SkinElement root;
  const std::string xml = ReadFile(kTheme / path);
  EXPECT_FALSE(xml.empty()) << path;
  const auto result = ui::ParseSkin(xml, ui::Toolkit::Get().style(), root);
  EXPECT_TRUE(result.ok) << path << ": " << result.error;
  EXPECT_EQ(root.tag, "Window") << path;
  return root;
}

// Window skins come first as folder/file, for example {"main","skin.xml"} gives "main/skin.xml",
// followed by the fragment paths; predlc contributes two window entries.
std::vector<std::string> AllSkinPaths() {
  std::vector<std::string> paths;
  for (const auto& w : Windows()) {
    paths.push_back(std::string(w.folder) + "/" + std::string(w.file));
  }
  for (const auto& f : Fragments()) paths.emplace_back(f.path);
  return paths;
}

std::string FolderOf(std::string_view path) {
  // Text before the first slash: "main/tab_page.xml" gives "main"; a path with no slash comes back
  // whole because find returns npos and substr clamps it.
  return std::string(path.substr(0, path.find('/')));
}

// The file an image value names: a bare name or the `file` key of a quoted list.
std::string ImageFile(std::string_view value) {
  // For "file='logo.png' corner='2,2'" the key is found, start skips the six characters of file=',
  // and the result is logo.png; a value without the key, such as plain "logo.png", is itself the
  // file.
  const auto key = value.find("file='");
  if (key == std::string_view::npos) return std::string(value);
  const auto start = key + 6;
  const auto end = value.find('\'', start);
  return std::string(value.substr(start, end - start));
}

bool IsImageAttribute(std::string_view name) {
  // Any attribute whose name ends in image counts, bkimage included.
  return name == "bkimage" || name.ends_with("image");
}

TEST_F(ThemeSkins, EveryWindowBuildsWithItsControlsOfTheRightKind) {
  for (const auto& skin : Windows()) {
    SCOPED_TRACE(std::string(skin.folder) + "/" + std::string(skin.file));
    // Each window is built on its own stack object and closed before the next one is built.
    ThemeWindow window{std::string(skin.folder), std::string(skin.file)};
    ASSERT_TRUE(window.Create(nullptr, "theme"));
    // The declared size is compared before Layout; a control width of 0 after Layout means the
    // skin gave that control no room.
    EXPECT_EQ(window.skin_size().width, skin.width);
    EXPECT_EQ(window.skin_size().height, skin.height);
    window.Layout();
    for (const auto& [name, kind] : skin.controls) {
      ui::Control* control = window.FindControl(name);
      ASSERT_NE(control, nullptr) << name;
      EXPECT_EQ(control->kind(), kind) << name;
      EXPECT_GT(control->pos().width, 0) << name << " has no room";
    }
    window.Close();
  }
}

TEST_F(ThemeSkins, MainWindowHasACaptionBandAndHidesTheTwoOtherChannelMarks) {
  ThemeWindow window{"main", "skin.xml"};
  ASSERT_TRUE(window.Create(nullptr, "theme"));
  // The caption band must reach 30 pixels down from the top of the window.
  EXPECT_EQ(window.caption().bottom, 30);
  const ui::SkinElement root = ParseTheme("main/skin.xml");
  std::vector<std::string> marked;
  ForEachElement(root, [&](const ui::SkinElement& e) {
    // Elements without a channel attribute are skipped; an ASSERT inside this lambda returns only
    // from the lambda, so later elements are still visited.
    const std::string* channel = e.Attribute("channel");
    if (!channel) return;
    EXPECT_EQ(*channel, "VN");
    ASSERT_NE(e.Attribute("name"), nullptr);
    marked.push_back(*e.Attribute("name"));
  });
  // Exactly two controls carry the VN mark, and both must be hidden in the window as built here.
  ASSERT_EQ(marked.size(), 2u);
  for (const auto& name : marked) {
    ui::Control* control = window.FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    EXPECT_FALSE(control->IsVisible()) << name << " shows in the JP channel";
  }
  window.Close();
}

TEST_F(ThemeSkins, EveryFragmentLoadsIntoItsPageWithItsControls) {
  for (const auto& fragment : Fragments()) {
    SCOPED_TRACE(std::string(fragment.path));
    const ui::SkinElement root = ParseTheme(fragment.path);
    // The fragment's first child must have the tag of the page kind the code creates to load it.
    ASSERT_FALSE(root.children.empty());
    EXPECT_EQ(root.children.front().tag, fragment.root_kind);

    ThemeWindow host{std::string(fragment.host_folder), "skin.xml"};
    ASSERT_TRUE(host.Create(nullptr, "theme"));
    // A real page of the root kind is hung on a host window, so the fragment's images resolve
    // against the host's folder.
    std::unique_ptr<ui::Control> made = ui::MakeControlOfKind(fragment.root_kind);
    auto* page = dynamic_cast<ui::Box*>(made.get());
    ASSERT_NE(page, nullptr);
    // Ownership moves out of made only after the cast has been checked, so a failed ASSERT still
    // frees the control; page stays usable as a borrowed pointer once the root owns it.
    made.release();
    // Adding at count() appends the page after the root's existing children.
    host.root()->AddAt(std::unique_ptr<ui::Control>(page), host.root()->count());
    ASSERT_TRUE(page->LoadFragment(fragment.path));
    for (const auto& [name, kind] : fragment.controls) {
      ui::Control* control = page->FindByName(name);
      ASSERT_NE(control, nullptr) << name;
      EXPECT_EQ(control->kind(), kind) << name;
    }
    host.Close();
  }
}

TEST_F(ThemeSkins, OptionsComeInExclusivePairs) {
  // The settings page selects one of each pair; the first two groups are named by the code.
  struct Pair {
    std::string_view group;  // empty: any name, as long as the pair has it alone
    std::string_view first;
    std::string_view second;
  };
  const std::array<Pair, 4> pairs = {{
      {"option_shut", "option_trayicon", "option_exit"},
      {"option_auto_download", "option_on", "option_off"},
      {"", "option_nolimit_speed", "option_limit_speed"},
      {"", "predlc_option_nolimit_speed", "predlc_option_limit_speed"},
  }};
  // std::less<> lets find take the string_view names of the pairs without building strings.
  std::map<std::string, std::string, std::less<>> group_of;
  ForEachElement(ParseTheme("setting/tab_page0.xml"), [&](const ui::SkinElement& e) {
    const std::string* name = e.Attribute("name");
    const std::string* group = e.Attribute("group");
    // Only named Option elements that have a group are recorded; a later element with the same
    // name overwrites the earlier group.
    if (e.tag == "Option" && name && group) group_of[*name] = *group;
  });
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(std::string(pair.first));
    const auto first = group_of.find(pair.first);
    const auto second = group_of.find(pair.second);
    ASSERT_NE(first, group_of.end());
    ASSERT_NE(second, group_of.end());
    // Both options must be in one non-empty group, and when the pair names its group, that exact
    // group.
    EXPECT_FALSE(first->second.empty());
    EXPECT_EQ(first->second, second->second);
    if (!pair.group.empty()) {
      EXPECT_EQ(first->second, pair.group);
    }
    // Counting every recorded option in that group checks that no third option joins the pair:
    // option_on and option_off in option_auto_download give 2.
    const auto members = std::count_if(group_of.begin(), group_of.end(),
                                       [&](const auto& e) { return e.second == first->second; });
    EXPECT_EQ(members, 2);
  }
}

TEST_F(ThemeSkins, SkinsNameOnlyImagesThatExist) {
  for (const std::string& path : AllSkinPaths()) {
    SCOPED_TRACE(path);
    const fs::path folder = kTheme / FolderOf(path);
    const ui::SkinElement root = ParseTheme(path);
    ForEachElement(root, [&](const ui::SkinElement& e) {
      // Only an element whose bkimageadaptlanguage is exactly "true" needs the per-language
      // variants checked below.
      const bool adapts =
          e.Attribute("bkimageadaptlanguage") && *e.Attribute("bkimageadaptlanguage") == "true";
      for (const auto& [name, value] : e.attributes) {
        // Empty image values are skipped because they name no file.
        if (!IsImageAttribute(name) || value.empty()) continue;
        const std::string file = ImageFile(value);
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << name << " names " << file;
        if (adapts && name == "bkimage") {
          // The logo comes in the variants the image language tag can pick.
          const auto dot = file.find('.');
          for (const char* tag : {"ja", "en", "zh_CN", "zh_TW"}) {
            const std::string variant = file.substr(0, dot) + "_" + tag + file.substr(dot);
            EXPECT_TRUE(fs::is_regular_file(folder / variant)) << variant;
          }
        }
      }
    });
  }
}

TEST_F(ThemeSkins, SkinsNameOnlyColoursFontsAndClassesOfGlobal) {
  const ui::GlobalStyle& style = ui::Toolkit::Get().style();
  for (const std::string& path : AllSkinPaths()) {
    SCOPED_TRACE(path);
    const std::string xml = ReadFile(kTheme / path);
    // Classes are expanded by the reader, so unknown class names are looked for in the raw text.
    for (size_t at = xml.find("class=\""); at != std::string::npos;
         at = xml.find("class=\"", at + 1)) {
      // start skips the seven characters of class="; the quoted value is split on whitespace, so
      // class="btn_close caption" checks two names.
      const auto start = at + 7;
      std::istringstream names(xml.substr(start, xml.find('"', start) - start));
      for (std::string name; names >> name;) {
        EXPECT_TRUE(style.classes.contains(name)) << "class " << name;
      }
    }
    ForEachAttribute(ParseTheme(path), [&](const ui::SkinElement&, const std::string& name,
                                           const std::string& value) {
      if (name == "font") {
        // A font attribute must name a font that Global defines.
        EXPECT_NE(style.Font(value), nullptr) << "font " << value;
      }
      // Any attribute ending in color must resolve through style.Colour.
      if (name.ends_with("color")) {
        EXPECT_TRUE(style.Colour(value)) << name << " " << value;
      }
    });
  }
}

TEST_F(ThemeSkins, GlobalHoldsTheFontsColoursAndClassesTheCodeNames) {
  const ui::GlobalStyle& style = ui::Toolkit::Get().style();
  // The number of fonts Global defines is pinned, so adding or dropping one shows up here.
  EXPECT_EQ(style.fonts.size(), 74u);
  for (const char* id : {"system_12", "system_bold_64", "system_underline_14",
                         "system_bold_underline_18", "system_button_bold_20"}) {
    EXPECT_NE(style.Font(id), nullptr) << id;
  }
  // The later "blue" replaces the earlier one; the code colours the free space red or graya2.
  EXPECT_EQ(style.Colour("blue"), 0xFF006DD9u);
  for (const char* name : {"red", "graya2", "white", "black", "yellow", "transbkblack_p80"}) {
    EXPECT_TRUE(style.Colour(name)) << name;
  }
  for (const char* name : {"btn_continue", "btn_pause", "btn_download_predlc",
                           "btn_continue_predlc", "btn_pause_predlc", "btn_radio", "language_item",
                           "btn_close", "caption", "progress_white", "progress_yellow", "btn_check",
                           "vscrollbar", "hscrollbar", "language_list", "font_title"}) {
    EXPECT_TRUE(style.classes.contains(name)) << name;
  }
  // Buttons switched between these classes keep their size, so the classes agree on it.
  for (const auto& set : {std::array<const char*, 3>{"btn_continue", "btn_pause", "btn_pause"},
                          std::array<const char*, 3>{"btn_download_predlc", "btn_continue_predlc",
                                                     "btn_pause_predlc"}}) {
    // Returns the last value of the named attribute among a class's expanded attributes, or an
    // empty string when the class sets none, so two classes that both leave a size unset compare
    // equal.
    const auto size = [&](const char* cls, const char* attr) {
      const ui::Attributes attrs = ui::ClassAttributes(style, cls);
      std::string found;
      for (const auto& [n, v] : attrs) {
        if (n == attr) found = v;
      }
      return found;
    };
    for (const char* cls : set) {
      // Every class of a set is compared against the set's first class.
      EXPECT_EQ(size(cls, "width"), size(set[0], "width")) << cls;
      EXPECT_EQ(size(cls, "height"), size(set[0], "height")) << cls;
    }
  }
}

TEST_F(ThemeSkins, EveryTextKeyOfTheSkinsIsInEveryLanguage) {
  std::set<std::string> keys;
  for (const std::string& path : AllSkinPaths()) {
    ForEachAttribute(ParseTheme(path), [&](const ui::SkinElement&, const std::string& name,
                                           const std::string& value) {
      // Only textid values count as language keys; the set removes duplicates across skins.
      if (name == "textid") keys.insert(value);
    });
  }
  ASSERT_FALSE(keys.empty());
  const fs::path lang = kAssets / "resources" / "lang";
  // en.ini must exist, so the loop below checks at least one language file.
  ASSERT_TRUE(fs::is_regular_file(lang / "en.ini"));
  for (const auto& entry : fs::directory_iterator(lang)) {
    if (entry.path().extension() != ".ini") continue;
    std::set<std::string, std::less<>> defined;
    std::istringstream lines(ReadFile(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      // A key is the text before the first = on a line; lines without = are skipped.
      const auto eq = line.find('=');
      if (eq != std::string::npos) defined.insert(line.substr(0, eq));
    }
    for (const std::string& key : keys) {
      EXPECT_TRUE(defined.contains(key)) << entry.path().filename() << " lacks " << key;
    }
  }
}

// The launcher's own check of a theme, which decides whether the windows may use the theme of a
// resources.zip: the shipped theme passes it, from the source tree and packed as the launcher
// carries it, so the theme the launcher falls back to can always serve.
TEST_F(ThemeSkins, TheShippedThemePassesTheLaunchersCheck) {
  // nullopt means the check found no problem; the same check runs on the source folder and on the
  // built package.
  EXPECT_EQ(ui::LauncherThemeProblem(*ui::MakeDiskSource(kAssets.string())), std::nullopt);
  resources::ResourcePackage package;
  ASSERT_TRUE(package.OpenFile(LAUNCHER_BINARY_DIR "/bin/resources.zip"));
  EXPECT_EQ(ui::LauncherThemeProblem(*ui::MakePackageSource(package)), std::nullopt);
  // Every window skin and page the check covers is one this test builds above.
  for (const ui::SkinNeeds& needs : ui::LauncherSkinNeeds()) {
    // Each path the launcher's check needs must be one of the window or fragment skins listed in
    // this test.
    const auto paths = AllSkinPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), needs.path), paths.end()) << needs.path;
  }
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so text that contains from after replacement is not
  // replaced again: ReplaceAll("ab", "a", "aa") gives "aab".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The launcher's package as built, with one file of its theme replaced by `text`, written with
// libzip to `out` as a launcher update would deliver it.
void WritePackageWith(const fs::path& out, const std::string& path, const std::string& text) {
  // Each case starts from a fresh copy of the built package, overwriting the previous case's file.
  fs::copy_file(LAUNCHER_BINARY_DIR "/bin/resources.zip", out,
                fs::copy_options::overwrite_existing);
  int error = 0;
  zip_t* zip = zip_open(out.c_str(), 0, &error);
  // These ASSERTs return from this helper only; the calling test carries on with whatever package
  // is on disk.
  ASSERT_NE(zip, nullptr);
  // With 0 as the last argument libzip does not free the buffer, and it reads it when the archive
  // is written, so text must stay alive until zip_close.
  zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
  ASSERT_NE(source, nullptr);
  const std::string name = "resources/themes/default/" + path;
  // ZIP_FL_OVERWRITE replaces the entry of that name that is already in the package instead of
  // failing.
  ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
  // zip_close writes the archive to disk; a nonzero result means the package was not written.
  ASSERT_EQ(zip_close(zip), 0);
}

// Packages whose theme cannot serve the windows, as a launcher update could deliver them: the
// launcher's opening with its skin check refuses each, saying which file and what is wrong, and
// the main window built afterwards, from the launcher's own package, has its size and its game
// button, where the package's skin gave a blank or 1x1 window without one.
TEST_F(ThemeSkins, PackagesWhoseThemeCannotServeGiveWayToTheLaunchersOwn) {
  const std::string shipped = ReadFile(kTheme / "main/skin.xml");
  const std::string size = "size=\"1340,750\"";
  // The shipped skin must still contain the exact size and game-button texts the cases replace,
  // otherwise those cases would test nothing.
  ASSERT_NE(shipped.find(size), std::string::npos);
  ASSERT_NE(shipped.find("<Button name=\"btn_game\" width=\"260\""), std::string::npos);
  // The whole window inside ten thousand boxes.
  const size_t body = shipped.find('>', shipped.find("<Window")) + 1;
  const size_t end = shipped.rfind("</Window>");
  std::string deep = shipped.substr(0, body);
  for (int i = 0; i < 10000; ++i) deep += "<VBox>";
  deep += shipped.substr(body, end - body);
  for (int i = 0; i < 10000; ++i) deep += "</VBox>";
  deep += "</Window>";
  // Reads a shipped theme file and replaces every occurrence of from with to.
  const auto edited = [](const char* path, std::string_view from, std::string_view to) {
    return ReplaceAll(ReadFile(kTheme / path), from, to);
  };
  struct Case {
    const char* name;
    std::string path;
    std::string text;
    const char* says;  // empty: the package serves and is used
  };
  // The first case must be accepted; every other case must be refused with its message.
  const std::array<Case, 13> kCases = {{
      {"the shipped theme", "main/skin.xml", shipped, ""},
      {"no game button", "main/skin.xml",
       ReplaceAll(shipped, "name=\"btn_game\"", "name=\"btn_gone\""), "no btn_game"},
      {"the game button is a label", "main/skin.xml",
       ReplaceAll(shipped, "<Button name=\"btn_game\"", "<Label name=\"btn_game\""),
       "btn_game is a Label"},
      {"the game button inside a label", "main/skin.xml",
       ReplaceAll(shipped, "<Button name=\"btn_game\"",
                  "<Label name=\"holder\"><Button name=\"btn_game\"/></Label><Button"),
       "no btn_game"},
      {"a game button without room", "main/skin.xml",
       ReplaceAll(shipped, "<Button name=\"btn_game\" width=\"260\"",
                  "<Button name=\"btn_game\" width=\"-260\""),
       "btn_game has a size of 0"},
      {"the root is not a window", "main/skin.xml",
       ReplaceAll(ReplaceAll(shipped, "<Window", "<Box"), "</Window>", "</Box>"), "Window"},
      {"nested ten thousand levels deep", "main/skin.xml", deep, "deeper than"},
      {"a negative size", "main/skin.xml", ReplaceAll(shipped, size, "size=\"-1340,-750\""),
       "window size"},
      {"a size of one pixel", "main/skin.xml", ReplaceAll(shipped, size, "size=\"1,1\""),
       "window size"},
      {"no size", "main/skin.xml", ReplaceAll(shipped, size, ""), "no size"},
      {"a download page without its pause button", "main/tab_asset_download.xml",
       edited("main/tab_asset_download.xml", "btn_download_ctrl", "btn_other"),
       "no btn_download_ctrl"},
      {"a message box without its confirm button", "msgbox/skin.xml",
       edited("msgbox/skin.xml", "name=\"btn_yes\"", "name=\"btn_ok\""), "no btn_yes"},
      {"global.xml is no XML", "global.xml", "<Global><Class", "global.xml"},
  }};
  // The process id keeps concurrent runs apart; remove_all first clears anything an earlier run
  // left behind.
  const fs::path folder = fs::temp_directory_path() /
                          ("theme_packages_" + std::to_string(QCoreApplication::applicationPid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The built package's bytes serve as places.embedded, the package the opener turns to when the
  // one beside the launcher is refused.
  const std::string embedded_text = ReadFile(LAUNCHER_BINARY_DIR "/bin/resources.zip");
  const std::vector<uint8_t> embedded(embedded_text.begin(), embedded_text.end());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WritePackageWith(folder / "resources.zip", c.path, c.text);
    resources::PackagePlaces places;
    // The package under test sits in launcherFolder; updateFolder names a subfolder that this test
    // does not create.
    places.launcherFolder = folder.string();
    places.updateFolder = (folder / "update").string();
    places.embedded = embedded;
    // Accepting or refusing a package goes through the same theme check the launcher uses.
    places.check = [](const resources::ResourcePackage& package) {
      return ui::LauncherThemeProblem(*ui::MakePackageSource(package));
    };
    resources::ResourcePackage package;
    std::string refused;
    const resources::PackageSource source =
        resources::OpenResourcePackage(package, places, &refused);
    // An empty says means the package beside the launcher must be used; otherwise the opener must
    // fall back to the embedded one, and refused must start with the case's path and ": " and
    // contain says, e.g. "main/skin.xml: ... no btn_game".
    if (*c.says == '\0') {
      EXPECT_EQ(source, resources::PackageSource::kBesideLauncher) << refused;
    } else {
      EXPECT_EQ(source, resources::PackageSource::kEmbedded) << "the package would be used";
      EXPECT_EQ(refused.rfind(c.path + ": ", 0), 0u) << refused;
      EXPECT_NE(refused.find(c.says), std::string::npos) << refused;
    }
    // The toolkit is pointed at whichever package was opened, so the main window below is built
    // from what the launcher would use; its 1340x750 size and a game button with width show that
    // package serves.
    ui::Toolkit::Get().SetSource(ui::MakePackageSource(package));
    ThemeWindow window{"main", "skin.xml"};
    EXPECT_TRUE(window.Create(nullptr, "theme"));
    window.Layout();
    EXPECT_EQ(window.skin_size().width, 1340);
    EXPECT_EQ(window.skin_size().height, 750);
    auto* game = window.Find<ui::Button>("btn_game");
    EXPECT_NE(game, nullptr);
    if (game) {
      EXPECT_GT(game->pos().width, 0);
    }
    window.Close();
  }
  // Puts the source tree back as the suite's source for the tests that follow.
  ui::Toolkit::Get().SetSource(ui::MakeDiskSource(kAssets.string()));
  fs::remove_all(folder);
}

// The check's idea of kinds is the builder's: a control of a derived kind serves where its base
// is looked up (a Find<Label> takes a Button), and nothing else does.
TEST_F(ThemeSkins, KindsFollowTheControlClasses) {
  struct Case {
    const char* kind;
    bool label, button, option, box, vbox;
  };
  // Each row says whether the kind counts as, and is built as, Label, Button, Option, Box and
  // VBox; IsKindOf and dynamic_cast must agree on every column.
  const std::array<Case, 13> kCases = {{
      {"Label", true, false, false, false, false},
      {"Button", true, true, false, false, false},
      {"Option", true, true, true, false, false},
      {"CheckBox", true, true, true, false, false},
      {"Combo", true, true, false, false, false},
      {"RichEdit", true, false, false, false, false},
      {"Progress", true, false, false, false, false},
      {"Box", false, false, false, true, false},
      {"HBox", false, false, false, true, false},
      {"VBox", false, false, false, true, true},
      {"VListBox", false, false, false, true, true},
      {"TabBox", false, false, false, true, false},
      {"Control", false, false, false, false, false},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    std::unique_ptr<ui::Control> made = ui::MakeControlOfKind(c.kind);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ui::IsKindOf(c.kind, "Label"), c.label);
    EXPECT_EQ(dynamic_cast<ui::Label*>(made.get()) != nullptr, c.label);
    EXPECT_EQ(ui::IsKindOf(c.kind, "Button"), c.button);
    EXPECT_EQ(dynamic_cast<ui::Button*>(made.get()) != nullptr, c.button);
    EXPECT_EQ(ui::IsKindOf(c.kind, "Option"), c.option);
    EXPECT_EQ(dynamic_cast<ui::Option*>(made.get()) != nullptr, c.option);
    EXPECT_EQ(ui::IsKindOf(c.kind, "Box"), c.box);
    EXPECT_EQ(dynamic_cast<ui::Box*>(made.get()) != nullptr, c.box);
    EXPECT_EQ(ui::IsKindOf(c.kind, "VBox"), c.vbox);
    EXPECT_EQ(dynamic_cast<ui::VBox*>(made.get()) != nullptr, c.vbox);
    // Every kind counts as Control, even when it matches none of the other columns.
    EXPECT_TRUE(ui::IsKindOf(c.kind, "Control"));
  }
  // CefControl is checked by name only: it is not a Label, but it is its own kind.
  EXPECT_FALSE(ui::IsKindOf("CefControl", "Label"));
  EXPECT_TRUE(ui::IsKindOf("CefControl", "CefControl"));
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets QApplication and the windows run without a display, and it has to
  // be set before QApplication is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
