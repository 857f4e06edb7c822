#include "app/instance_channel.h"

#include <memory>

#include "base/framework_thread.h"
#include "model/launcher_model.h"

namespace app {

namespace {

// The numbers other processes send besides the game's status protocol.
enum Number : uint32_t {
  kCopyData = 0x004A,
  // Show the window; wparam 1: and run the game flow again, entering the game when lparam is 1;
  // wparam 2: and run the flow again.
  kShow = 2026,
  // A second start. Outside the numbers of the window messages, so no other sender can mean it
  // by accident.
  kBringForward = 0x10000u + 2026u,
};

}  // namespace

std::optional<PeerRecord> DecodePeerRecord(const platform::Message& record) {
  switch (record.message) {
    case kBringForward:
      return BringForward{};
    case kCopyData:
      return CopyData{static_cast<uint64_t>(record.wparam), record.payload};
    case kShow: {
      model::event::ShowWindow show;
      if (record.wparam == 1) {
        show.reason = model::event::ShowReason::kRestartAndPlay;
        show.enterGame = record.lparam == 1;
      } else if (record.wparam == 2) {
        show.reason = model::event::ShowReason::kRestart;
      }
      return show;
    }
    default:
      if (auto game = model::game_protocol::Decode(record)) return *game;
      return std::nullopt;
  }
}

platform::Message BringForwardRecord() {
  return platform::Message{kBringForward, 0, 0, {}};
}

InstanceChannel::InstanceChannel(model::LauncherModel& model, std::function<void()> bring_forward)
    : model_(model), bring_forward_(std::move(bring_forward)) {}

InstanceChannel::~InstanceChannel() {
  model_.SetGameChannel(nullptr, nullptr);
  server_.reset();  // joins the server thread: no record arrives after this
}

std::unique_ptr<InstanceChannel> InstanceChannel::Open(model::LauncherModel& model,
                                                       std::function<void()> bring_forward,
                                                       Role* role) {
  std::unique_ptr<InstanceChannel> channel(new InstanceChannel(model, std::move(bring_forward)));
  InstanceChannel* self = channel.get();
  platform::ListenError error = platform::ListenError::kNone;
  platform::MessageServerCallbacks callbacks;
  callbacks.on_message = [self](int connection, const platform::Message& message) {
    self->OnRecord(connection, message);
  };
  // The game's registration is live while its connection stays open, however long the game
  // then says nothing: that connection is never closed for idleness or to make room.
  callbacks.keeps_open = [](const platform::Message& message) {
    return model::game_protocol::IsRegistration(message);
  };
  channel->server_ = platform::ListenInstanceSocket(kInstanceName, std::move(callbacks), &error);
  if (channel->server_) {
    platform::MessageServer* server = channel->server_.get();
    model.SetGameChannel(
        [server](int connection, const platform::Message& message) {
          return server->Send(connection, message);
        },
        [server](int connection) { return server->IsConnected(connection); });
    *role = Role::kFirst;
    return channel;
  }
  if (error != platform::ListenError::kInUse) {
    // Refusing to start because the guard itself failed would lock the player out.
    *role = Role::kUnguarded;
    return nullptr;
  }
  // Another launcher holds the name. When it is still starting or already closing it cannot be
  // reached; this start ends quietly all the same.
  *role = Role::kSecond;
  if (auto client = platform::ConnectInstanceSocket(kInstanceName)) {
    client->Send(BringForwardRecord());
  }
  return nullptr;
}

void InstanceChannel::OnRecord(int connection, const platform::Message& message) {
  // Server thread: everything is handed to thread 0, where the windows and the registrations
  // live. Records that arrive before thread 0 runs its loop are dropped.
  std::optional<PeerRecord> record = DecodePeerRecord(message);
  if (!record) return;
  model::LauncherModel* model = &model_;
  if (std::holds_alternative<BringForward>(*record)) {
    base::PostTask(base::kUiThread, bring_forward_);
  } else if (auto* data = std::get_if<CopyData>(&*record)) {
    auto shared = std::make_shared<const CopyData>(std::move(*data));
    base::PostTask(base::kUiThread, [model, shared] {
      if (model::MainWindow* window = model->main_window())
        window->HandleCopyData(shared->data_id, shared->payload);
    });
  } else if (auto* show = std::get_if<model::event::ShowWindow>(&*record)) {
    model->PostEvent(*show);
  } else if (auto* game = std::get_if<model::game_protocol::GameRecord>(&*record)) {
    base::PostTask(base::kUiThread, [model, connection, game = *game] {
      model::game_protocol::Handle(*model, connection, game);
    });
  }
}

}  // namespace app
