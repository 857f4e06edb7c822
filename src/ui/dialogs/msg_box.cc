/*
 * Builds and runs the modal message box and routes its single answer back to the asking thread.
 * Show creates the window, and InitWindow fills texts and buttons from Setup and wires the clicks.
 * Buttons, keys and the close command go through Answer, which stores answer_ before Close.
 * OnClose then moves on_result_ out and posts it once. ShowMessageBox carries the request to
 * thread 0 inside a shared PendingBox, whose destructor answers false if the request was never
 * taken.
 */
#include "ui/dialogs/msg_box.h"

#include <array>
#include <memory>
#include <utility>

#include "base/framework_thread.h"
#include "ui/dialogs/dialog_input.h"
#include "ui/dialogs/dialog_result.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

void SetDialogText(Control* control, const DialogText& text) {
  // A control the skin lacks is skipped silently.
  if (!control) return;
  if (text.is_key) {
    control->SetTextId(text.text);
  } else {
    control->SetText(text.text);
  }
}

MsgBox::MsgBox(Setup setup, std::function<void(bool)> on_result, int reply_thread)
    : setup_(std::move(setup)), on_result_(std::move(on_result)), reply_thread_(reply_thread) {}

MsgBox* MsgBox::Show(WindowImplBase* owner, Setup setup, std::function<void(bool)> on_result,
                     int reply_thread) {
  if (!owner || !owner->IsOpen()) {
    // The answer is still delivered as a posted task, so the caller sees the same asynchrony
    // whether or not a box opened.
    if (on_result) DeliverOn(reply_thread, [on_result] { on_result(false); });
    return nullptr;
  }
  auto* box = new MsgBox(std::move(setup), std::move(on_result), reply_thread);
  box->Create(owner, "", kStyleDialog);
  box->ShowModal();
  return box;
}

MsgBox* MsgBox::Show(WindowImplBase* owner, model::MessageBoxRequest request, int reply_thread) {
  Setup setup = SetupFrom(request);
  return Show(owner, std::move(setup), std::move(request.on_result), reply_thread);
}

MsgBox::Setup MsgBox::SetupFrom(const model::MessageBoxRequest& request) {
  Setup setup;
  // Title and content are language keys and the detail is plain text; the buttons keep Setup's
  // default of buttons_are_keys true.
  setup.title = {request.title_key, true};
  setup.content = {request.content_key, true};
  setup.detail = {request.detail, false};
  setup.confirm = request.confirm_key;
  setup.cancel = request.cancel_key;
  setup.exchange_looks = request.exchange_looks;
  setup.content_replacements = request.content_replacements;
  return setup;
}

void MsgBox::InitWindow() {
  SetDialogText(Find<Label>("title"), setup_.title);
  if (auto* content = Find<Label>("content")) {
    // Key content with replacements takes the else branch. Otherwise SetDialogText shows the text,
    // and plain content is then rewritten with the replacements applied, since it needs no lookup.
    if (setup_.content_replacements.empty() || !setup_.content.is_key) {
      SetDialogText(content, setup_.content);
      if (!setup_.content.is_key) {
        content->SetText(
            model::ApplyTextReplacements(setup_.content.text, setup_.content_replacements));
      }
    } else {
      // Looked up again on every build, so a language change shows the new language's text.
      content->SetText(model::ApplyTextReplacements(Toolkit::Get().Text(setup_.content.text),
                                                    setup_.content_replacements));
    }
  }
  if (auto* detail = Find<Label>("detail")) {
    SetDialogText(detail, setup_.detail);
    // An empty detail hides its label.
    detail->SetVisible(!setup_.detail.text.empty());
  }
  auto* yes = Find<Button>("btn_yes");
  auto* no = Find<Button>("btn_no");
  auto set_button = [this](Button* button, const std::string& text) {
    if (!button) return;
    SetDialogText(button, {text, setup_.buttons_are_keys});
    // Empty button text hides the button; for example, an empty cancel leaves a single confirm
    // button.
    button->SetVisible(!text.empty());
  };
  set_button(yes, setup_.confirm);
  set_button(no, setup_.cancel);
  // Swapping needs both buttons; images and text colours for all four states are exchanged
  // pairwise.
  if (setup_.exchange_looks && yes && no) {
    for (ControlState state : {ControlState::kNormal, ControlState::kHot, ControlState::kPushed,
                               ControlState::kDisabled}) {
      std::string image = yes->state_image(state);
      yes->SetStateImage(state, no->state_image(state));
      no->SetStateImage(state, std::move(image));
      std::string colour = yes->state_text_color(state);
      yes->SetStateTextColor(state, no->state_text_color(state));
      no->SetStateTextColor(state, std::move(colour));
    }
  }
  // Focus goes to confirm when it is visible, else to cancel, and this decides what Return presses
  // in OnKey.
  if (yes && yes->IsVisible()) {
    yes->SetFocus();
  } else if (no && no->IsVisible()) {
    no->SetFocus();
  }
  OnButtonClick(*this, "btn_yes", [this] { Answer(true); });
  // The close button answers like cancel.
  for (const char* name : {"btn_no", "btn_close"}) {
    OnButtonClick(*this, name, [this] { Answer(false); });
  }
}

void MsgBox::Answer(bool confirmed) {
  // Answers after the box has closed are ignored, so a second click or key cannot change answer_
  // or close the box twice.
  if (!IsOpen()) return;
  answer_ = confirmed;
  Close(confirmed ? 1 : 0);
}

void MsgBox::OnSysCommand(uint32_t command) {
  if (command == kSysCommandClose) Answer(false);
}

bool MsgBox::OnKey(int key) {
  // Enter presses the focused button.
  auto press_focused = [this] {
    Control* focused = focused_control();
    // With focus on neither button, Return does nothing but is still reported as handled.
    if (focused && focused->name() == "btn_no") {
      Answer(false);
    } else if (focused && focused->name() == "btn_yes") {
      Answer(true);
    }
  };
  return OnDialogKey(
      key, [this] { Answer(false); }, press_focused);
}

void MsgBox::OnClose(int) {
  // on_result_ is moved out and then nulled, since a moved-from std::function need not be empty; a
  // repeated OnClose then finds nothing, so the callback runs at most once.
  auto on_result = std::move(on_result_);
  on_result_ = nullptr;
  if (!on_result) return;
  // The answer is copied into the task rather than read from the box when the task runs.
  bool answer = answer_;
  DeliverOn(reply_thread_, [on_result, answer] { on_result(answer); });
}

namespace {

// A request on its way to thread 0. Should the task be dropped unrun (the loop ended first), the
// asker still gets its answer: false.
struct PendingBox {
  model::MessageBoxRequest request;
  int reply_thread = 0;
  // Runs when the last shared owner goes: either after open has run and taken the request, leaving
  // nothing to do, or when the posted task is destroyed unrun.
  ~PendingBox() {
    if (auto on_result = std::move(request.on_result)) {
      DeliverOn(reply_thread, [on_result] { on_result(false); });
    }
  }
};

}  // namespace

void ShowMessageBox(std::function<WindowImplBase*()> owner, model::MessageBoxRequest request) {
  auto pending = std::make_shared<PendingBox>();
  pending->request = std::move(request);
  // The reply thread is captured here, on the asker's thread, before any hop to thread 0.
  pending->reply_thread = CurrentFrameworkThread();
  auto open = [pending, owner = std::move(owner)] {
    model::MessageBoxRequest taken = std::move(pending->request);
    // Nulled after the move so the destructor cannot answer a second time; from here MsgBox::Show
    // delivers the answer.
    pending->request.on_result = nullptr;
    MsgBox::Show(owner ? owner() : nullptr, std::move(taken), pending->reply_thread);
  };
  // On the UI thread the box opens synchronously instead of going through the task queue.
  if (base::IsCurrentThread(base::kUiThread)) {
    open();
  } else {
    base::PostTask(base::kUiThread, std::move(open));
  }
}

}  // namespace ui
