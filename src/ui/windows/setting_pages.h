// The settings window's labels and pages. Each page is one item of the window's scrolling page
// list, built from its skin fragment, and edits the window's copy of the settings; the buttons
// that act at once (find the game, repair, updates, legal links) go through the window.
#pragma once

#include <string>

#include "ui/toolkit/box.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/rich_edit.h"

namespace ui {

class SettingForm;

namespace setting_components {

// The language indices the language list offers, in its order.
inline constexpr int kLanguageOrder[] = {0, 6, 15, 14, 12, 9, 8, 1, 4, 7, 10, 11, 17, 5, 13, 16};

// One entry of the label list: the page's name, marked while its page is the current one.
class TabLabel : public ListContainerElement {
 public:
  explicit TabLabel(std::string text_key) : text_key_(std::move(text_key)) {}
  // Loads "setting/tab_label.xml" and shows the key's text in `tab_name`.
  bool Load();

 private:
  std::string text_key_;
};

class TabPage : public ListContainerElement {
 public:
  TabPage(SettingForm& form, std::string fragment) : form_(form), fragment_(std::move(fragment)) {}
  // Loads the fragment, then finds the controls and attaches their handlers.
  bool Init();
  virtual void FindControls() {}
  virtual void ForgetControls() {}
  // Shows the window's copy of the settings and the flow's state now.
  virtual void Refresh() {}
  // A page is not a clickable row: a press on its empty parts only takes the focus away.
  bool WantsClicks() const override { return false; }

 protected:
  SettingForm& form_;

 private:
  std::string fragment_;
};

// One speed-limit row: no limit, limit, and the field with the limit in KB/s.
struct SpeedRow {
  Option* no_limit = nullptr;
  Option* limit = nullptr;
  RichEdit* field = nullptr;
  bool* limit_on = nullptr;
  int32_t* speed = nullptr;
};

class TabPageNormal : public TabPage {
 public:
  explicit TabPageNormal(SettingForm& form) : TabPage(form, "setting/tab_page0.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh() override;

 private:
  void FindSpeedRow(SpeedRow* row, const char* prefix, bool* limit_on, int32_t* speed);
  void ShowSpeedRow(const SpeedRow& row);
  void FillLanguages();

  Combo* languages_ = nullptr;
  CheckBox* start_ = nullptr;
  Option* to_tray_ = nullptr;
  Option* exit_ = nullptr;
  Option* auto_on_ = nullptr;
  Option* auto_off_ = nullptr;
  SpeedRow game_;
  SpeedRow predlc_;
};

class TabPageResource : public TabPage {
 public:
  explicit TabPageResource(SettingForm& form) : TabPage(form, "setting/tab_page1.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh() override;

 private:
  Label* path_ = nullptr;
  Button* find_ = nullptr;
  Button* repair_ = nullptr;
};

class TabPageVersion : public TabPage {
 public:
  explicit TabPageVersion(SettingForm& form) : TabPage(form, "setting/tab_page2.xml") {}
  void FindControls() override;
  void ForgetControls() override;
  void Refresh() override;

 private:
  Label* launcher_version_ = nullptr;
  Label* game_version_ = nullptr;
  Button* launcher_update_ = nullptr;
  Button* game_update_ = nullptr;
};

}  // namespace setting_components
}  // namespace ui
