/*
 * Wires dialog input to callbacks: OnButtonClick attaches a click handler to a named button, and
 * OnDialogKey maps Escape and Return to dismiss and confirm.
 */
#include "ui/dialogs/dialog_input.h"

#include <utility>

#include "ui/toolkit/controls.h"
#include "ui/toolkit/window.h"

namespace ui {

Button* OnButtonClick(WindowImplBase& dialog, std::string_view name, std::function<void()> action) {
  auto* button = dialog.Find<Button>(name);
  if (!button) return nullptr;
  // The action is moved into the handler, so the caller's function object is consumed.
  button->AttachEvent(EventType::kClick, [action = std::move(action)](const Event&) {
    action();
    return false;
  });
  return button;
}

bool OnDialogKey(int key, const std::function<void()>& dismiss,
                 const std::function<void()>& confirm) {
  if (key == WindowImplBase::kKeyEscape) {
    dismiss();
    return true;
  }
  if (key == WindowImplBase::kKeyReturn) {
    confirm();
    return true;
  }
  return false;
}

}  // namespace ui
