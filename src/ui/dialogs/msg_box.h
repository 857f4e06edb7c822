// The message box every part of the launcher tells or asks the player through: a title, a
// content text, an optional detail line and one or two buttons.
#pragma once

#include <functional>
#include <string>

#include "model/main_window.h"
#include "ui/toolkit/window.h"

namespace ui {

// A text shown by a dialog: a language key, or plain text shown as it is.
struct DialogText {
  std::string text;
  bool is_key = true;
};
// Shows `text` on `control` (a key looked up in the language, plain text as it is); nothing for
// a null control.
void SetDialogText(Control* control, const DialogText& text);

class MsgBox : public WindowImplBase {
 public:
  struct Setup {
    DialogText title;
    DialogText content;
    DialogText detail;
    // Empty texts hide their button. Both are keys, or both plain.
    std::string confirm;
    std::string cancel;
    bool buttons_are_keys = true;
    // The cancel button takes the primary look and the confirm button the secondary one.
    bool exchange_looks = false;
    // Replacements applied to the content's text (after the key was looked up), in order.
    std::vector<std::pair<std::string, std::string>> content_replacements;
  };

  // Thread 0: opens the box modal over `owner`. `on_result` gets true for confirm, false for
  // cancel, the close button, Escape, the system close command or the owner closing; it runs
  // exactly once, posted to `reply_thread` after the box has closed. Without an open owner
  // nothing opens and the answer is false (a caller waiting for it is never left hanging);
  // null is returned then.
  static MsgBox* Show(WindowImplBase* owner, Setup setup, std::function<void(bool)> on_result,
                      int reply_thread = 0);
  // The same box from a model request (keys, content replacements, plain detail).
  static MsgBox* Show(WindowImplBase* owner, model::MessageBoxRequest request,
                      int reply_thread = 0);
  static Setup SetupFrom(const model::MessageBoxRequest& request);

  std::string GetSkinFolder() const override { return "msgbox"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return "MsgBox"; }
  void OnSysCommand(uint32_t command) override;
  bool OnKey(int key) override;

  // Confirm or cancel as the buttons do.
  void Answer(bool confirmed);

 protected:
  void InitWindow() override;
  void OnClose(int code) override;

 private:
  MsgBox(Setup setup, std::function<void(bool)> on_result, int reply_thread);

  Setup setup_;
  std::function<void(bool)> on_result_;
  int reply_thread_ = 0;
  bool answer_ = false;
};

// Any thread: opens a message box over the window `owner` names (posted to thread 0 when called
// elsewhere); the answer runs on the thread that asked. `owner` is asked on thread 0 as the box
// opens, since the window may have closed or gone meanwhile (the front end that holds the main
// window answers). Without an open owner, or once the toolkit's thread is gone, the answer is
// false.
void ShowMessageBox(std::function<WindowImplBase*()> owner, model::MessageBoxRequest request);

}  // namespace ui
