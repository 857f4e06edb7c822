#include "app/main_thread.h"

#include "download/transport.h"
#include "model/launcher_model.h"
#include "telemetry/report_sender.h"

namespace app {

MainThread::MainThread(model::LauncherModel& model, telemetry::ReportSender& reports,
                       FrontEndFactory make_front_end, LoopFactory make_loop)
    : FrameworkThread("MainThread"),
      model_(model),
      reports_(reports),
      make_front_end_(std::move(make_front_end)),
      make_loop_(std::move(make_loop)) {}

std::shared_ptr<base::MessageLoop> MainThread::CreateLoop() {
  return make_loop_ ? make_loop_() : FrameworkThread::CreateLoop();
}

MainThread::~MainThread() = default;

void MainThread::Init() {
  model_.Startup();
  base::RegisterCurrentThread(base::kUiThread, loop());

  // The worker's Init has run when Start returns. Without a worker thread the launcher still
  // runs its window, without flow or downloads.
  misc_ = std::make_unique<MiscThread>(model_, reports_);
  if (!misc_->Start()) misc_.reset();

  // The resource package, the texts of the launcher's language and the channel configuration,
  // which may override some of them. The windowed front end's toolkit starts with them.
  model_.StartResources();

  PostTask([this] { model_.PostEvent(model::event::PreDownloadUpkeep{}); }, kUpkeepDelayUs,
           base::kRepeatForever);

  front_end_ = make_front_end_([this] { Quit(); });
  front_end_->Show();
  if (quit_requested_) front_end_->Close(0);
}

void MainThread::RequestQuit() {
  quit_requested_ = true;
  // Dropped before thread 0 is registered; Init then sees the flag.
  base::PostTask(base::kUiThread, [this] {
    if (front_end_) front_end_->Close(0);
  });
}

void MainThread::BringForward() {
  if (!front_end_) return;
  if (front_end_->IsHidden()) front_end_->OnEvent(model::event::ShowWindow{});
  front_end_->BringToFront();
}

void MainThread::RestartIntoUpdate(bool replace_executable) {
  restart_.requested = true;
  restart_.replaceExecutable = restart_.replaceExecutable || replace_executable;
  if (front_end_) front_end_->Close(0);
}

void MainThread::Cleanup() {
  // The front end has closed (that ended the loop) and is no longer the model's main window.
  model_.SetMainWindow(nullptr);
  if (front_end_) exit_code_ = front_end_->exit_code();
  front_end_.reset();

  // 1. Toolkit shutdown: nothing to shut down for the console front end.
  // 2. The install log first, so that it is on disk whatever the worker does next.
  model_.SaveInstallLog();
  // 3. Transfers and single requests in progress give up at once; reports get a short bound.
  reports_.LimitReportsTo(MiscThread::kExitReportBudgetMs);
  model_.Network().Stop();
  // The reports the run raised last (a finished download, the click that started it) are what
  // a publisher watches most: they leave before the worker ends.
  if (misc_) misc_->SendReportsBeforeExit();
  // 4. The worker runs its own clean-up (engine shutdown, states deleted) and ends.
  if (misc_) {
    misc_->StopAndJoin();
    misc_.reset();
  }
  // 5.
  base::UnregisterThread(base::kUiThread);
  // 6. Exit-time self-update. A confirmed restart hands over here too, after the worker has
  // ended, so one exit starts at most one finisher and it never runs beside a live flow.
  HandOverAtExit(model_, restart_, run_flags_);
}

}  // namespace app
