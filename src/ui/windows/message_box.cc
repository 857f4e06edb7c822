/*
 * Shows a model box request as a modal window and turns every way of leaving it into one answer to
 * the request's on_result. The ways are yes, no, the close button, Escape, Enter and the system
 * close. Answer records the choice and closes the window. OnClose then marks the box answered and
 * posts on_result to the UI thread. The destructor answers false only when on_result is still set
 * and the box was never answered.
 */
#include "ui/windows/message_box.h"

#include <utility>

#include "base/framework_thread.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

// Swaps the image and text colour of all four states between the two buttons. Nothing happens if
// either button is missing.
void SwapLooks(Button* a, Button* b) {
  if (!a || !b) return;
  for (ControlState state : {ControlState::kNormal, ControlState::kHot, ControlState::kPushed,
                             ControlState::kDisabled}) {
    std::string image = a->state_image(state);
    std::string colour = a->state_text_color(state);
    a->SetStateImage(state, b->state_image(state));
    a->SetStateTextColor(state, b->state_text_color(state));
    b->SetStateImage(state, std::move(image));
    b->SetStateTextColor(state, std::move(colour));
  }
}

}  // namespace

MessageBoxWindow::MessageBoxWindow(model::MessageBoxRequest request)
    : request_(std::move(request)) {}

MessageBoxWindow::~MessageBoxWindow() {
  // A box that never closed (its owner went first) still answers, as the model expects.
  if (!answered_ && request_.on_result) request_.on_result(false);
}

void MessageBoxWindow::InitWindow() {
  if (auto* title = Find<Label>("title")) title->SetTextId(request_.title_key);
  if (auto* content = Find<Label>("content")) {
    content->SetText(model::ApplyTextReplacements(Toolkit::Get().Text(request_.content_key),
                                                  request_.content_replacements));
  }
  if (auto* detail = Find<Label>("detail")) {
    detail->SetText(request_.detail);
    detail->SetVisible(!request_.detail.empty());
  }
  auto* yes = Find<Button>("btn_yes");
  auto* no = Find<Button>("btn_no");
  if (yes) {
    yes->SetTextId(request_.confirm_key);
    yes->AttachEvent(EventType::kClick, [this](const Event&) {
      Answer(true);
      return false;
    });
  }
  if (no) {
    // An empty cancel key hides the no button, which leaves a single-button box.
    no->SetVisible(!request_.cancel_key.empty());
    no->SetTextId(request_.cancel_key);
    no->AttachEvent(EventType::kClick, [this](const Event&) {
      Answer(false);
      return false;
    });
  }
  if (request_.exchange_looks) SwapLooks(yes, no);
  if (auto* close = Find<Button>("btn_close")) {
    close->AttachEvent(EventType::kClick, [this](const Event&) {
      Answer(false);
      return false;
    });
  }
}

bool MessageBoxWindow::OnKey(int key) {
  // Escape answers no and Return answers yes. Both keys are consumed; other keys pass on.
  if (key == kKeyEscape) {
    Answer(false);
    return true;
  }
  if (key == kKeyReturn) {
    Answer(true);
    return true;
  }
  return false;
}

void MessageBoxWindow::OnSysCommand(uint32_t command) {
  if (command == kSysCommandClose) Answer(false);
}

void MessageBoxWindow::Answer(bool confirmed) {
  // The first answer wins: any later click or key, or one after the window is closed, is ignored.
  if (answered_ || !IsOpen()) return;
  confirmed_ = confirmed;
  Close(confirmed ? 1 : 0);
}

void MessageBoxWindow::OnClose(int) {
  answered_ = true;
  // The result runs after the box has gone, as a posted task.
  if (auto on_result = std::move(request_.on_result)) {
    const bool confirmed = confirmed_;
    base::PostTask(base::kUiThread, [on_result, confirmed] { on_result(confirmed); });
  }
}

}  // namespace ui
