// ExceptionState: where the game flow parks on an error, with the error dialog and its retry;
// and the error dialog itself, shared with the pre-download.
#include "flow/error_dialog.h"
#include "flow/flow_state.h"
#include "telemetry/reports.h"

namespace flow {

std::string ErrorDetailLine(const model::State& state) {
  std::string line = state.errorCode != 0 ? std::to_string(state.errorCode) + "\n" + state.errorText
                                          : state.errorText;
  if (!state.errorDetail.empty()) line += "(" + state.errorDetail + ")";
  return line;
}

void ShowErrorDialog(const model::State& state, const std::string& cancel_key,
                     const std::string& confirm_key, std::function<void(bool)> on_result) {
  std::string line = ErrorDetailLine(state);
  telemetry::ReportLauncherEvent(line, "", "", "exception", "", true);
  Model().errorShown = true;
  model::MessageBoxRequest box;
  box.purpose = cancel_key.empty() ? model::BoxPurpose::kNotice : model::BoxPurpose::kRetry;
  box.title_key = "STRING_ERROR_NOTICE";
  box.content_key = "STRING_ERROR_UPDATE";
  box.detail = line;
  box.cancel_key = cancel_key;
  box.confirm_key = confirm_key;
  box.on_result = std::move(on_result);
  Model().ShowMessageBox(std::move(box));
}

namespace {

class ExceptionState : public FlowState {
 public:
  ExceptionState(const model::State& failed, bool show_dialog) : FlowState(1) {
    errorCode = failed.errorCode;
    errorText = failed.errorText;
    errorDetail = failed.errorDetail;
    show_dialog_ = show_dialog;
  }
  int Id() const override { return kExceptionState; }

  void Enter(model::State*) override {
    Notify(model::kMsgStateBegan);
    Model().errorShown = true;
    if (show_dialog_) {
      ShowErrorDialog(*this, "STRING_CANCEL", "STRING_ERROR_RETRY", [](bool retry) {
        if (retry) Model().RestartUpdateFlowAndPlay(true, true);
      });
    }
  }
  void Tick() override {}
  void Exit(model::State*) override {}

 private:
  bool show_dialog_ = false;
};

}  // namespace

std::unique_ptr<model::State> MakeExceptionState(const model::State& failed, bool show_dialog) {
  return std::make_unique<ExceptionState>(failed, show_dialog);
}

}  // namespace flow
