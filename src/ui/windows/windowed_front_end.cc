#include "ui/windows/windowed_front_end.h"

#include <utility>

#include "frontend/english_texts.h"
#include "model/launcher_model.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/options_box.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

WindowedFrontEnd::WindowedFrontEnd(model::LauncherModel& model, std::function<void()> end_loop,
                                   MainForm::Hooks hooks)
    : model_(model), end_loop_(std::move(end_loop)), hooks_(std::move(hooks)) {}

WindowedFrontEnd::~WindowedFrontEnd() {
  if (model_.main_window() == this) model_.SetMainWindow(nullptr);
  form_.reset();
}

void WindowedFrontEnd::Show() {
  MainForm::Hooks hooks = hooks_;
  hooks.closed = [this] { OnFormClosed(); };
  form_ = std::make_unique<MainForm>(model_, std::move(hooks));
  form_->SetDeleteOnClose(false);
  form_->Create(nullptr, "Launcher",
                kStyleCaption | kStyleSysMenu | kStyleSizingFrame | kStyleMinimizeBox);
  model_.SetMainWindow(this);
  model_.SetErrorTextReader(&frontend::EnglishErrorText);
  form_->CenterWindow();
  form_->ShowWindow(true);
}

bool WindowedFrontEnd::IsHidden() const {
  return !form_ || !form_->IsVisible() || form_->IsMinimized();
}

void WindowedFrontEnd::BringToFront() {
  if (form_ && !closed_) form_->BringToFront();
}

void WindowedFrontEnd::Close(int exit_code) {
  if (closed_) return;
  exit_code_ = exit_code;
  if (form_ && form_->IsOpen()) {
    form_->CloseForExit();  // ends in OnFormClosed
  } else {
    OnFormClosed();
  }
}

void WindowedFrontEnd::OnFormClosed() {
  if (closed_) return;
  closed_ = true;
  model_.SetMainWindow(nullptr);
  // Boxes still open go with their owner; each answers cancel.
  for (WindowImplBase* window : std::vector<WindowImplBase*>(Toolkit::Get().windows())) {
    if (window != form_.get()) window->Close(0);
  }
  if (end_loop_) end_loop_();
}

void WindowedFrontEnd::OnEvent(const model::LauncherEvent& event) {
  if (form_ && !closed_) form_->OnEvent(event);
}

void WindowedFrontEnd::HandleCopyData(uint64_t data_id, const std::string& payload) {
  if (form_ && !closed_) form_->OnCopyData(data_id, payload);
}

void WindowedFrontEnd::ShowMessageBox(model::MessageBoxRequest request) {
  // Without the open main window the box cannot open and answers false at once (posted, like
  // every answer); the box closes with its owner and answers false then too.
  // A detail line that is a language key (the pre-download's version refusals) shows its text.
  request.detail = frontend::BoxDetail(model_.texts(), request.detail);
  MsgBox::Show(closed_ ? nullptr : form_.get(), std::move(request));
}

void WindowedFrontEnd::ShowOptionsBox(model::OptionsBoxRequest request) {
  // Without the main window nothing is chosen: the choice callback runs only on a confirmed
  // choice.
  OptionsBox::Show(closed_ ? nullptr : form_.get(), std::move(request));
}

}  // namespace ui
