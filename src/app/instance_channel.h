// The launcher's single-instance socket: the first launcher listens on it, a second start asks
// the first to come forward and ends, and the running game registers and talks over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"

namespace model {
class LauncherModel;
}

namespace app {

inline constexpr char kInstanceName[] = "_KVA_LAUNCHER_JAPAN";
// Record of a second start: "come to the front". Outside the window message numbers, so no
// other sender can mean it by accident.
inline constexpr uint32_t kMsgBringForward = 0x10000u + 2026u;

class InstanceChannel {
 public:
  enum class Role {
    kFirst,      // this process listens: it is the interactive launcher
    kSecond,     // another launcher runs (it was asked to come forward if it could be reached)
    kUnguarded,  // the socket cannot be had: runs without single-instance protection
  };

  // Listens, or else reaches the running instance and asks it to come forward.
  // `bring_forward` runs on thread 0 for each such request.
  static std::unique_ptr<InstanceChannel> Open(model::LauncherModel& model,
                                               std::function<void()> bring_forward, Role* role);
  ~InstanceChannel();

 private:
  InstanceChannel(model::LauncherModel& model, std::function<void()> bring_forward);
  void OnRecord(int connection, const platform::Message& message);

  model::LauncherModel& model_;
  std::function<void()> bring_forward_;
  std::unique_ptr<platform::MessageServer> server_;
};

}  // namespace app
