// ExceptionState: where the game flow parks on an error, with the error dialog and its retry;
// and the error dialog itself, shared with the pre-download.
#include "flow/error_dialog.h"
#include "flow/flow_state.h"

namespace flow {

namespace {

std::string DetailLine(const model::State& state, const std::string& text) {
  std::string line = state.errorCode != 0 ? std::to_string(state.errorCode) + "\n" + text : text;
  if (!state.errorDetail.empty()) line += "(" + state.errorDetail + ")";
  return line;
}

}  // namespace

std::string ErrorDetailLine(const model::State& state) {
  return DetailLine(state, state.errorText);
}

void ShowErrorDialog(FlowContext& ctx, const model::State& state, const std::string& cancel_key,
                     const std::string& confirm_key, std::function<void(bool)> on_result) {
  std::string line = ErrorDetailLine(state);
  // The report reads as the player reads the box: an error text that is a language key goes out
  // as its readable text (the box keeps the key; the front end shows it in the player's
  // language).
  ctx.ReportLauncherEvent(DetailLine(state, ctx.Model().ReadableErrorText(state.errorText)),
                          "exception", true);
  ctx.Model().boxes().SetErrorShown(true);
  model::MessageBoxRequest box;
  box.purpose = cancel_key.empty() ? model::BoxPurpose::kNotice : model::BoxPurpose::kRetry;
  box.title_key = "STRING_ERROR_NOTICE";
  box.content_key = "STRING_ERROR_UPDATE";
  box.detail = line;
  box.cancel_key = cancel_key;
  box.confirm_key = confirm_key;
  box.on_result = std::move(on_result);
  ctx.ShowMessageBox(std::move(box));
}

namespace {

class ExceptionState : public FlowState {
 public:
  ExceptionState(FlowContext& ctx, const model::State& failed, bool show_dialog)
      : FlowState(ctx, 1) {
    errorCode = failed.errorCode;
    errorText = failed.errorText;
    errorDetail = failed.errorDetail;
    show_dialog_ = show_dialog;
  }
  int Id() const override { return kExceptionState; }

  void Enter(model::State*) override {
    Notify(model::event::StateBegan{});
    Model().boxes().SetErrorShown(true);
    if (show_dialog_) {
      model::LauncherModel* model = &Model();
      ShowErrorDialog(ctx(), *this, "STRING_CANCEL", "STRING_ERROR_RETRY", [model](bool retry) {
        if (retry) model->RestartUpdateFlowAndPlay(true, true);
      });
    }
  }
  void Tick() override {}
  // Parked: only the dialog's answer (a posted task) moves the flow on.
  int64_t IdleForUs() override { return model::kIdleUntilEvent; }
  void Exit(model::State*) override {}

 private:
  bool show_dialog_ = false;
};

}  // namespace

std::unique_ptr<model::State> MakeExceptionState(FlowContext& ctx, const model::State& failed,
                                                 bool show_dialog) {
  return std::make_unique<ExceptionState>(ctx, failed, show_dialog);
}

}  // namespace flow
