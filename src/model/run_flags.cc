/*
 * Keeps the last launcher-update failure text behind worker-thread checks and clears the
 * per-worker marks.
 */
#include "model/run_flags.h"

#include "model/thread_owner.h"

namespace model {

const std::string& RunFlags::launcherUpdateFailure() const {
  AssertOwnerThread(base::kWorkerThread);
  return launcherUpdateFailure_;
}

void RunFlags::RecordLauncherUpdateFailure(std::string why) {
  AssertOwnerThread(base::kWorkerThread);
  launcherUpdateFailure_ = std::move(why);
  // The count rises with each failure, so a front end spots a new one by comparing counts.
  ++launcherUpdateFailures_;
}

// Flow start, first run, flow mode and both counts survive this reset.
void RunFlags::ResetForWorker() {
  resourcePackageChanged_ = 0;
  languageChanged_ = false;
  autoEnterGame_ = false;
}

}  // namespace model
