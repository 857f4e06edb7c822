// The launcher's single-instance socket: the first launcher listens on it, a second start asks
// the first to come forward and ends, and the running game registers and talks over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "model/game_protocol.h"
#include "model/launcher_events.h"
#include "platform/platform.h"

namespace model {
class LauncherModel;
}

namespace app {

inline constexpr char kInstanceName[] = "_KVA_LAUNCHER_JAPAN";

// What a record from another process asks.
// A second start: come to the front.
struct BringForward {};
// A copy-data record (the balloon notice is data id 0, model/balloon_notice.h).
struct CopyData {
  uint64_t data_id = 0;
  std::string payload;
};
using PeerRecord = std::variant<BringForward, model::event::ShowWindow, CopyData,
                                model::game_protocol::GameRecord>;

// The meaning of a record; nullopt for every number no other process sends, which is dropped
// (nothing from outside may, for instance, end the launcher).
std::optional<PeerRecord> DecodePeerRecord(const platform::Message& record);
// The record a second start sends.
platform::Message BringForwardRecord();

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
