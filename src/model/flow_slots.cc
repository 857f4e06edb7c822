// The model's two state slots (the update flow's current state and the pre-download beside it):
// the one way a state changes, the snapshot front ends read, and the worker's tick of both.
#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <utility>

#include "base/framework_thread.h"
#include "model/launcher_model.h"

namespace model {

void LauncherModel::RestartUpdateFlow() {
  // Auto-enter is cleared at once on the calling thread. The state change is posted, because
  // SetState must run on the worker.
  flags_.SetAutoEnterGame(false);
  base::PostTask(base::kWorkerThread, [this] {
    flags_.SetFlowMode(0);
    if (prepareFactory_) SetState(prepareFactory_(0), "restart the update flow");
  });
}

void LauncherModel::RestartUpdateFlowAndPlay(bool auto_enter, bool honour_veto) {
  // Auto-enter holds only when asked for and, with honour_veto, only when the server configuration
  // does not disable it.
  flags_.SetAutoEnterGame(auto_enter && !(honour_veto && config_.server().disableAutoEnterGame));
  base::PostTask(base::kWorkerThread, [this] {
    flags_.SetFlowMode(1);
    if (prepareFactory_) SetState(prepareFactory_(1), "restart the update flow to play");
  });
}

void LauncherModel::SetState(std::unique_ptr<State> next, const std::string& reason) {
  assert(base::IsCurrentThread(base::kWorkerThread));
  const int a = state_ ? state_->Id() : kNoState;
  const int b = next ? next->Id() : kNoState;
  // Same id and the same zero-or-nonzero mode keep the current state and drop the new one. Modes 1
  // and 2 count as equal, while 0 and 2 switch. Two nulls return silently.
  if (a == b && (!state_ || !next || (state_->mode != 0) == (next->mode != 0))) {
    if (state_ || next)
      TraceFlow("flow: " + TraceName(state_.get()) + " kept, " + TraceName(next.get()) +
                " dropped (" + reason + ")");
    return;
  }
  TraceFlow("flow: " + TraceName(state_.get()) + " -> " + TraceName(next.get()) + " (" + reason +
            ")");

  std::unique_ptr<State> old = std::move(state_);
  // The old state exits before the new one is stored, and it lives until after Enter, which
  // receives it as the previous state.
  if (old) old->Exit(next.get());
  state_ = std::move(next);
  // Published before Enter; a switch made from inside Enter publishes again with a higher serial.
  PublishStateSnapshot();
  // The entered state may switch again from inside Enter, deleting itself; nothing touches it
  // afterwards.
  if (State* entered = state_.get()) entered->Enter(old.get());
  old.reset();
}

void LauncherModel::PublishStateSnapshot() {
  // The layout is serial above bit 16, id + 1 in bits 8 to 15 (0 means no state), and the
  // nonzero-mode flag in the low byte. Serial 7, id 4 and mode 2 pack as 7<<16 | 5<<8 | 1. The
  // serial changes on every publish, so readers notice a switch even when id and mode repeat.
  uint64_t serial = (stateSnapshot_.load() >> 16) + 1;
  uint64_t id = state_ ? static_cast<uint64_t>(state_->Id() + 1) & 0xff : 0;
  uint64_t mode = state_ ? static_cast<uint64_t>(state_->mode != 0) : 0;
  stateSnapshot_.store(serial << 16 | id << 8 | mode);
}

LauncherModel::StateSnapshot LauncherModel::CurrentStateSnapshot() const {
  uint64_t packed = stateSnapshot_.load();
  // Unpacks the same layout; id -1 means no state.
  return {static_cast<int>((packed >> 8) & 0xff) - 1, static_cast<int>(packed & 0xff),
          packed >> 16};
}

void LauncherModel::TickStates() {
  // The first tick starts the flow in mode 0, so nothing runs before the worker does.
  if (!flags_.flowStarted()) {
    flags_.SetFlowStarted(true);
    flags_.SetFlowMode(0);
    if (prepareFactory_) SetState(prepareFactory_(0), "first worker tick");
  }
  // The main state ticks before the pre-download each round.
  if (state_) state_->Tick();
  if (preDownloadState_) preDownloadState_->Tick();
}

int64_t LauncherModel::StatesIdleForUs() {
  // 0 before the first tick, so the worker ticks straight away; after that, the shorter wait of
  // the two slots.
  if (!flags_.flowStarted()) return 0;
  int64_t idle = kIdleUntilEvent;
  if (state_) idle = std::min(idle, state_->IdleForUs());
  if (preDownloadState_) idle = std::min(idle, preDownloadState_->IdleForUs());
  return idle;
}

void LauncherModel::StartPreDownload() {
  StartPreDownload(nullptr);
}

void LauncherModel::RequestPreDownload() {
  const PreDownloadStatus::Previous previous = preDownload_.Request();
  // The status before the request is kept so that a refusal can restore it.
  StartPreDownload([this, previous] { preDownload_.UndoRequest(previous); });
}

void LauncherModel::StartPreDownload(std::function<void()> undo_on_refusal) {
  base::PostTask(base::kWorkerThread, [this, undo = std::move(undo_on_refusal)] {
    // An already running pre-download, or a missing factory, ignores the request without undoing
    // it.
    if (preDownloadState_ || !preDownloadFactory_) return;
    // A main state that holds the downloads refuses the pre-download: the request is undone,
    // counted, traced and shown as a notice.
    if (state_ && StateOccupiesDownloads(state_->Id())) {
      if (undo) undo();
      preDownload_.CountRefusal();
      TraceFlow("flow: pre-download refused: " + TraceName(state_.get()) + " holds the downloads");
      ShowMessageBox(PreDownloadOccupiedNotice());
      return;
    }
    preDownloadState_ = preDownloadFactory_();
    TraceFlow("flow: pre-download none -> " + TraceName(preDownloadState_.get()) +
              " (pre-download asked for)");
    // The pre-download slot has no previous state, so Enter gets nullptr.
    if (State* entered = preDownloadState_.get()) entered->Enter(nullptr);
  });
}

void LauncherModel::StopPreDownload(bool now, const std::string& reason) {
  if (!now) {
    // Called from elsewhere, the stop is re-posted to the worker with now set.
    base::PostTask(base::kWorkerThread, [this, reason] { StopPreDownload(true, reason); });
    return;
  }
  assert(base::IsCurrentThread(base::kWorkerThread));
  std::unique_ptr<State> old = std::move(preDownloadState_);
  if (!old) return;
  TraceFlow("flow: pre-download " + TraceName(old.get()) + " -> none (" + reason + ")");
  // The state leaves with nothing to follow it and is destroyed when old goes out of scope.
  old->Exit(nullptr);
}

void LauncherModel::TraceFlow(const std::string& line) {
  if (flowTrace_) flowTrace_(line);
}

void LauncherModel::TraceFromAnyThread(std::string line) {
  // Posted so that the trace callback only ever runs on the worker.
  base::PostTask(base::kWorkerThread, [this, line = std::move(line)] { TraceFlow(line); });
}

}  // namespace model
