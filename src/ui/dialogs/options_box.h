// The choice box: a prompt and one radio button per option; confirming hands over the chosen
// index, closing in any other way chooses nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/main_window.h"
#include "ui/dialogs/msg_box.h"
#include "ui/toolkit/window.h"

namespace ui {

class OptionsBox : public WindowImplBase {
 public:
  struct Setup {
    DialogText prompt;
    std::vector<DialogText> options;
    std::string group_name = "options";
    int initial_choice = 0;
    DialogText button{"STRING_CONFIRM", true};
  };

  // Thread 0: opens the box modal over `owner`; `on_choice` gets the chosen index, posted to
  // thread 0 after the box closed, and only when the player confirmed. Without an open owner
  // nothing opens and null is returned.
  static OptionsBox* Show(WindowImplBase* owner, Setup setup, std::function<void(int)> on_choice);
  static OptionsBox* Show(WindowImplBase* owner, model::OptionsBoxRequest request);

  std::string GetSkinFolder() const override { return "optionsbox"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return "OptionsBox"; }
  bool OnKey(int key) override;

  // The index of the selected radio button; -1 when none is.
  int SelectedIndex() const;
  void Confirm();

 protected:
  void InitWindow() override;
  void OnClose(int code) override;

 private:
  OptionsBox(Setup setup, std::function<void(int)> on_choice);

  Setup setup_;
  std::function<void(int)> on_choice_;
  std::vector<Option*> radios_;
  int chosen_ = -1;
};

}  // namespace ui
