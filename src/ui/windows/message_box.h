// A modal message box over the main window, from the model's box request: title, content (with
// its replacements), an optional detail line, confirm and an optional cancel button. The
// dialogs of the launcher replace it with their own windows; the request stays the interface.
#pragma once

#include "model/main_window.h"
#include "ui/toolkit/window.h"

namespace ui {

class MessageBoxWindow : public WindowImplBase {
 public:
  explicit MessageBoxWindow(model::MessageBoxRequest request);
  ~MessageBoxWindow() override;

  std::string GetSkinFolder() const override { return "msgbox"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return "MsgBox"; }
  bool OnKey(int key) override;
  void OnSysCommand(uint32_t command) override;

  // Answers as the buttons do (tests, keys).
  void Answer(bool confirmed);

 protected:
  void InitWindow() override;
  void OnClose(int code) override;

 private:
  model::MessageBoxRequest request_;
  bool answered_ = false;
  bool confirmed_ = false;
};

}  // namespace ui
