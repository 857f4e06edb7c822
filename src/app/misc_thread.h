// The worker thread (identifier 1): runs the update flow and drives the download engine.
#pragma once

#include "base/framework_thread.h"

namespace model {
class LauncherModel;
}

namespace app {

class MiscThread : public base::FrameworkThread {
 public:
  // Period of the worker tick in microseconds: as often as the loop can run a timed task.
  static constexpr int64_t kTickDelayUs = 2000;

  explicit MiscThread(model::LauncherModel& model);

 protected:
  // Registers thread 1, starts the worker side of the model, and posts the repeating tick.
  void Init() override;
  // After the loop ended: stops the engine and the states, then leaves the registry.
  void Cleanup() override;

 private:
  void Tick();

  model::LauncherModel& model_;
};

}  // namespace app
