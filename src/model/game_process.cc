// LauncherModel: locating, starting and talking to the game. The launcher keeps no handle on
// the game: whether it runs is probed through its instance lock, and a running game is reached
// over the connections it registered on the launcher's socket.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/file_io.h"
#include "base/framework_thread.h"
#include "base/text.h"
#include "model/game_protocol.h"
#include "model/launcher_model.h"
#include "platform/platform.h"
#include "version/file_utils.h"

namespace model {

namespace {

namespace fs = std::filesystem;

// Game versions below this start without the platform part of the command line.
constexpr int64_t kFirstVersionWithPlatform = 10077;

// A regular file that opens for reading.
bool FileReadable(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path yield false rather than throw.
  return fs::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace

bool LauncherModel::GameExeExists(const std::string& folder) const {
  // An empty folder means the current game folder.
  return FileReadable(base::JoinPath(folder.empty() ? GameFolder() : folder, kGameExeName));
}

bool LauncherModel::IsGameRunning() const {
  return platform::IsNamedLockHeld(kGameInstanceLockName);
}

// Only slot 0 exists. When no game holds the lock, 0 is appended (the list is never cleared). The
// result counts the slots in use: 0 when free, 1 when the game runs.
int LauncherModel::CountFreeGameSlots(std::vector<int>* free_slots) const {
  int free = 0;
  if (!IsGameRunning()) {
    free_slots->push_back(0);
    ++free;
  }
  return 1 - free;
}

void LauncherModel::SetGameChannel(GameMessageSender sender, GameConnectionProbe probe) {
  std::lock_guard<std::mutex> lock(gameMutex_);
  gameSender_ = std::move(sender);
  gameProbe_ = std::move(probe);
}

void LauncherModel::RegisterGameWindow(int connection) {
  std::lock_guard<std::mutex> lock(gameMutex_);
  if (!gameProbe_) return;
  // Each registration first prunes connections that no longer probe as open. The new one joins
  // only if it probes open and is not listed yet.
  std::erase_if(gameConnections_, [this](int c) { return !gameProbe_(c); });
  if (!gameProbe_(connection)) return;
  if (std::find(gameConnections_.begin(), gameConnections_.end(), connection) ==
      gameConnections_.end()) {
    gameConnections_.push_back(connection);
  }
}

std::vector<int> LauncherModel::GameWindows() {
  std::lock_guard<std::mutex> lock(gameMutex_);
  std::vector<int> open;
  if (!gameProbe_) return open;
  // Filters without pruning; only RegisterGameWindow removes dead connections.
  for (int c : gameConnections_) {
    if (gameProbe_(c)) open.push_back(c);
  }
  return open;
}

void LauncherModel::SendToGames(const platform::Message& message) {
  GameMessageSender sender;
  {
    std::lock_guard<std::mutex> lock(gameMutex_);
    // The sender is copied under the lock and called without it. GameWindows takes the same
    // non-recursive mutex, so calling it while holding the lock would deadlock.
    sender = gameSender_;
  }
  if (!sender) return;
  for (int connection : GameWindows()) sender(connection, message);
}

void LauncherModel::PostToGames(const platform::Message& record) {
  // The record is captured by copy, because the caller's message may be gone by the time the
  // worker runs.
  base::PostTask(base::kWorkerThread, [this, record] { SendToGames(record); });
}

bool LauncherModel::ActivateGameWindow() {
  GameMessageSender sender;
  {
    std::lock_guard<std::mutex> lock(gameMutex_);
    sender = gameSender_;
  }
  if (!sender) return false;
  const platform::Message record = game_protocol::ActivateRecord();
  for (int connection : GameWindows()) {
    // Stops at the first connection whose send succeeds; the remaining windows are not asked.
    if (sender(connection, record)) return true;
  }
  return false;
}

std::vector<std::string> LauncherModel::GameArguments(const std::string& executable,
                                                      const std::string& argument,
                                                      const std::string& local_game_version,
                                                      const std::string& platform_word, int slot) {
  // An empty argument becomes "empty" so the argument keeps its position.
  std::vector<std::string> argv{executable, argument.empty() ? "empty" : argument};
  bool with_platform = true;
  if (!local_game_version.empty()) {
    // A version of three parts whose first part is at least 10077 gets the platform part:
    // "10080_3_1" does, while "10076_1_1" or "10080_3" do not. An empty version also gets it.
    std::vector<std::string> parts = base::Split(local_game_version, '_');
    std::optional<int64_t> first =
        parts.size() == 3 ? base::ParseInt(parts[0]) : std::optional<int64_t>();
    with_platform = first && *first >= kFirstVersionWithPlatform;
  }
  if (with_platform) {
    argv.push_back(platform_word);
    // Slot 0 gives "0|1".
    argv.push_back(std::to_string(slot) + "|1");
  }
  return argv;
}

void LauncherModel::MoveHandoverFilesToGame() {
  const std::string game_save = base::JoinPath(GameFolder(), "save");
  version::CreateDirectoryChain(game_save);
  // The handover files move from the launcher's save folder into the game's; one that is missing
  // is skipped.
  for (const char* name : {"gid.txt", "TransToGame"}) {
    const std::string source = base::JoinPath(saveFolder_, name);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) continue;
    // The source goes only once the copy is in place.
    if (version::CopyFileReplacing(source, base::JoinPath(game_save, name)))
      version::RemoveFileIfPresent(source);
  }
}

void LauncherModel::LaunchGame(const std::string& argument, int slot) {
  // Only slot 0 can be started; other slots return without doing anything.
  if (slot != 0) return;
  const std::string game_folder = GameFolder();
  const std::string executable = base::JoinPath(game_folder, kGameExeName);

  MoveHandoverFilesToGame();
  // The game's log is deleted only when the gate says so.
  if (gate_.deleteLogTxt()) {
    version::RemoveFileIfPresent(base::JoinPath(game_folder, "save/log.txt"));
  }

  const std::string& platform_override = config_.platformOverride();
  // With no command-line override, the word is "win".
  const std::string platform_word = platform_override.empty() ? "win" : platform_override;
  platform::MakeExecutable(executable);
  // A start failure is not reported to the server; front ends see it in `gameStarts`.
  int pid = platform::StartProcess(
      GameArguments(executable, argument, versions_.localGameVersion(), platform_word, slot),
      game_folder);
  // Only a positive pid counts as a start.
  if (pid > 0) flags_.CountGameStart();

  // The event is sent whether or not the process started.
  if (telemetry_.launcher_event)
    telemetry_.launcher_event("rungame", "", "", "", "pre_install", false);
}

}  // namespace model
