/*
 * Translates between the numbered records the game sends on the launcher's socket and the
 * launcher's typed values. Decode maps a record number to a Registration, a GameAsked query or an
 * Echo that carries the record's two words. Handle then routes that value to the model, to the
 * main window or back out to the games. Outgoing answers are built by the *Record functions
 * through one helper, and the LauncherModel Send methods post them with PostToGames.
 */
#include "model/game_protocol.h"

#include "model/launcher_model.h"

namespace model::game_protocol {

namespace {

// The numbers the game and the launcher agreed on.
enum Number : uint32_t {
  kActivate = 2026,  // to the game: come to the front
  kRegister = 2525,  // from the game
  kStatusQuery = 2526,
  kStatusAnswer = 2527,
  kSizeQuery = 2528,
  kSizeAnswer = 2529,
  kSpeedQuery = 2530,
  kSpeedAnswer = 2531,
  kEcho = 2532,  // both ways
};

// Every outgoing record passes through here, so each answer's two values travel as wparam and
// lparam in the order its caller passes them.
platform::Message Record(uint32_t number, int64_t wparam, int64_t lparam) {
  platform::Message record;
  record.message = number;
  record.wparam = wparam;
  record.lparam = lparam;
  return record;
}

}  // namespace

std::optional<GameRecord> Decode(const platform::Message& record) {
  switch (record.message) {
    case kRegister:
      return Registration{};
    case kStatusQuery:
      return event::GameAsked{GameQuery::kPreDownloadStatus};
    case kSizeQuery:
      return event::GameAsked{GameQuery::kPreDownloadSize};
    case kSpeedQuery:
      return event::GameAsked{GameQuery::kPreDownloadSpeed};
    case kEcho:
      return Echo{record.wparam, record.lparam};
    // Answer numbers and kActivate go only from the launcher, so, like any unknown number, they
    // decode to nothing.
    default:
      return std::nullopt;
  }
}

bool IsRegistration(const platform::Message& record) {
  return record.message == kRegister;
}

void Handle(LauncherModel& model, int connection, const GameRecord& record) {
  // A registration is acted on even without a main window, because only the model records it.
  if (std::holds_alternative<Registration>(record)) {
    model.RegisterGameWindow(connection);
    return;
  }
  MainWindow* window = model.main_window();
  if (!window) return;
  if (const auto* asked = std::get_if<event::GameAsked>(&record)) {
    window->OnEvent(*asked);
  } else if (const auto* echo = std::get_if<Echo>(&record)) {
    // The echo's two words go back unchanged to every game through the model's post queue.
    model.PostToGames(EchoRecord(*echo));
  }
}

platform::Message PreDownloadStatusRecord(int status) {
  // The status rides in lparam with wparam 0; for example, status 3 becomes kStatusAnswer, 0, 3.
  return Record(kStatusAnswer, 0, status);
}

platform::Message PreDownloadSizeRecord(int64_t total, int64_t done) {
  return Record(kSizeAnswer, total, done);
}

platform::Message PreDownloadSpeedRecord(int64_t seconds_left, int64_t bytes_per_second) {
  return Record(kSpeedAnswer, seconds_left, bytes_per_second);
}

platform::Message EchoRecord(const Echo& echo) {
  return Record(kEcho, echo.wparam, echo.lparam);
}

platform::Message ActivateRecord() {
  return Record(kActivate, 0, 0);
}

}  // namespace model::game_protocol

namespace model {

void LauncherModel::SendPreDownloadStatus(int status) {
  PostToGames(game_protocol::PreDownloadStatusRecord(status));
}

void LauncherModel::SendPreDownloadSize(int64_t total, int64_t done) {
  PostToGames(game_protocol::PreDownloadSizeRecord(total, done));
}

void LauncherModel::SendPreDownloadSpeed(int64_t seconds_left, int64_t bytes_per_second) {
  PostToGames(game_protocol::PreDownloadSpeedRecord(seconds_left, bytes_per_second));
}

}  // namespace model
