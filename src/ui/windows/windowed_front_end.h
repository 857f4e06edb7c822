// The windowed front end: the main window as the model's main window, its message boxes, and the
// launcher's close and bring-forward requests. Thread 0 only.
#pragma once

#include <functional>
#include <memory>

#include "model/front_end.h"
#include "ui/windows/main_form.h"

namespace model {
class LauncherModel;
}

namespace ui {

class WindowedFrontEnd : public model::FrontEnd {
 public:
  // `end_loop` ends the user-interface loop. `hooks` are the main window's (tests).
  WindowedFrontEnd(model::LauncherModel& model, std::function<void()> end_loop,
                   MainForm::Hooks hooks = {});
  ~WindowedFrontEnd() override;

  void Show() override;
  bool IsHidden() const override;
  void BringToFront() override;
  void Close(int exit_code) override;
  int exit_code() const override { return exit_code_; }

  void OnEvent(const model::LauncherEvent& event) override;
  void ShowMessageBox(model::MessageBoxRequest request) override;
  void ShowOptionsBox(model::OptionsBoxRequest request) override;
  void HandleCopyData(uint64_t data_id, const std::string& payload) override;

  MainForm* form() const { return form_.get(); }

 private:
  void OnFormClosed();

  model::LauncherModel& model_;
  std::function<void()> end_loop_;
  MainForm::Hooks hooks_;
  std::unique_ptr<MainForm> form_;
  bool closed_ = false;
  int exit_code_ = 0;
};

}  // namespace ui
