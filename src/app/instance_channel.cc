#include "app/instance_channel.h"

#include <memory>

#include "base/framework_thread.h"
#include "model/launcher_model.h"
#include "model/window_messages.h"

namespace app {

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
    return message.message == model::kMsgRegisterGameWindow;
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
    client->Send({kMsgBringForward, 0, 0, {}});
  }
  return nullptr;
}

void InstanceChannel::OnRecord(int connection, const platform::Message& message) {
  // Server thread: everything is handed to thread 0, where the windows and the registrations
  // live. Records that arrive before thread 0 runs its loop are dropped.
  model::LauncherModel* model = &model_;
  if (message.message == kMsgBringForward) {
    base::PostTask(base::kUiThread, bring_forward_);
    return;
  }
  if (message.message == model::kMsgRegisterGameWindow) {
    // A registration is live while its connection stays open.
    base::PostTask(base::kUiThread, [model, connection] { model->RegisterGameWindow(connection); });
    return;
  }
  if (message.message == model::kMsgCopyData) {
    auto data_id = static_cast<uint64_t>(message.wparam);
    auto payload = std::make_shared<const std::string>(message.payload);
    base::PostTask(base::kUiThread, [model, data_id, payload] {
      if (model::MainWindow* window = model->main_window())
        window->HandleCopyData(data_id, *payload);
    });
    return;
  }
  uint32_t number = message.message;
  int64_t wparam = message.wparam;
  int64_t lparam = message.lparam;
  base::PostTask(base::kUiThread, [model, number, wparam, lparam] {
    if (model::MainWindow* window = model->main_window()) {
      window->HandleMessage(number, wparam, lparam);
    }
  });
}

}  // namespace app
