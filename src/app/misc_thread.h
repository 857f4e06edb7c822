// The worker thread (identifier 1): runs the update flow and drives the download engine.
#pragma once

#include <memory>

#include "base/framework_thread.h"
#include "base/loop_tick.h"

namespace model {
class LauncherModel;
}

namespace app {

class MiscThread : public base::FrameworkThread {
 public:
  // Period of the worker tick in microseconds while anything moves: as often as the loop can run
  // a timed task. With nothing to do the tick sleeps (see IdleForUs).
  static constexpr int64_t kTickDelayUs = 2000;

  explicit MiscThread(model::LauncherModel& model);

 protected:
  // Registers thread 1, starts the worker side of the model, and posts the repeating tick.
  void Init() override;
  // After the loop ended: stops the engine and the states, then leaves the registry.
  void Cleanup() override;

 private:
  void Tick();
  // How long the tick has nothing to do (base::LoopTick's contract).
  int64_t IdleForUs();

  std::unique_ptr<base::LoopTick> tick_;
  model::LauncherModel& model_;
};

}  // namespace app
