#include "ui/windows/windowed_front_end.h"

#include <utility>

#include "base/framework_thread.h"
#include "model/launcher_model.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/message_box.h"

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

void WindowedFrontEnd::HandleMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  if (form_ && !closed_)
    form_->SendMessage(message, static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam));
}

void WindowedFrontEnd::ShowMessageBox(model::MessageBoxRequest request) {
  if (closed_ || !form_) {
    if (auto on_result = std::move(request.on_result))
      base::PostTask(base::kUiThread, [on_result] { on_result(false); });
    return;
  }
  auto* box = new MessageBoxWindow(std::move(request));
  box->Create(form_.get(), "Launcher");
  box->ShowModal();
}

void WindowedFrontEnd::ShowOptionsBox(model::OptionsBoxRequest) {
  // The radio-list box belongs to the dialogs; until it exists the question is not asked and
  // the settings stay as they are (its choice callback runs only on a confirmed choice).
}

}  // namespace ui
