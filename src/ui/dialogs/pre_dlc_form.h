// The pre-download offer: what a pre-download is, the size of the announced one and the free
// space where it goes, confirm or cancel.
#pragma once

#include <functional>
#include <string>

#include "frontend/questions.h"
#include "ui/toolkit/window.h"

namespace model {
class LauncherModel;
}

namespace ui {

class PreDlcForm : public WindowImplBase {
 public:
  static constexpr char kClassName[] = "PreDlcForm";

  // Thread 0: opens the offer modal over `owner`; `on_result` gets true for confirm and false
  // for every other way of closing, posted to thread 0 after the dialog closed. Without an open
  // owner nothing opens, `on_result` never runs and null is returned.
  static PreDlcForm* Show(WindowImplBase* owner, frontend::PreDownloadOffer offer,
                          std::function<void(bool)> on_result);
  // The offer of the model's announced pre-download.
  static PreDlcForm* Show(WindowImplBase* owner, const model::LauncherModel& model,
                          std::function<void(bool)> on_result);

  std::string GetSkinFolder() const override { return "predlc"; }
  std::string GetSkinFile() const override { return "skin.xml"; }
  std::string GetWindowClassName() const override { return kClassName; }
  bool OnKey(int key) override;
  void OnSysCommand(uint32_t command) override;

  // Confirm or cancel as the buttons do.
  void Answer(bool confirmed);

 protected:
  void InitWindow() override;
  void OnClose(int code) override;

 private:
  PreDlcForm(frontend::PreDownloadOffer offer, std::function<void(bool)> on_result);
  // Right-to-left: each row aligned right with its value before its title.
  void MirrorRow(const char* row, const char* title, const char* value);

  frontend::PreDownloadOffer offer_;
  std::function<void(bool)> on_result_;
  bool answer_ = false;
};

}  // namespace ui
