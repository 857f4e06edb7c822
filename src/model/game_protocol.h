// The running game's status protocol on the launcher's socket. The game registers its connection,
// asks about the pre-download and sends an echo; the launcher answers, pushes the pre-download's
// status and asks the game to come to the front. The record numbers of this protocol exist here
// only: records from the game become typed values, answers become records.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "model/launcher_events.h"
#include "platform/platform.h"

namespace model {

class LauncherModel;

namespace game_protocol {

// The sending connection is a game; it stays registered while the connection is open.
struct Registration {};
// Sent straight back to the games, after the answers to every earlier query, so a game can tell
// when its queries have been answered.
struct Echo {
  int64_t wparam = 0;
  int64_t lparam = 0;
};
using GameRecord = std::variant<Registration, event::GameAsked, Echo>;

// What a record from the game means; nullopt when it is no record the game sends.
std::optional<GameRecord> Decode(const platform::Message& record);
// A registration: its connection is long-lived (exempt from the socket's idle limit).
bool IsRegistration(const platform::Message& record);

// Thread 0: acts on a decoded record of `connection`. A registration is recorded by the model;
// a query goes to the main window as an event (the window answers it); an echo goes back to the
// games. Queries and echoes are dropped without a main window, as nobody answers then.
void Handle(LauncherModel& model, int connection, const GameRecord& record);

// Records to the game. Status codes: 0 none, 1 available, 2 paused or blocked, 3 downloading,
// 4 finished.
platform::Message PreDownloadStatusRecord(int status);
platform::Message PreDownloadSizeRecord(int64_t total, int64_t done);
platform::Message PreDownloadSpeedRecord(int64_t seconds_left, int64_t bytes_per_second);
platform::Message EchoRecord(const Echo& echo);
// Come to the front.
platform::Message ActivateRecord();

}  // namespace game_protocol
}  // namespace model
