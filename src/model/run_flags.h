// The flags of one launcher run that both threads read: whether the flow started, the first run,
// the language and package changes, the flow mode, the automatic entry into the game and the
// counts front ends compare (game starts, failed launcher updates).
//
// Threads: every flag is an atomic, any thread. The text of the last failed launcher update
// belongs to the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace model {

class RunFlags {
 public:
  // The worker's first tick started the flow (the tests start their states themselves).
  bool flowStarted() const { return flowStarted_; }
  void SetFlowStarted(bool started) { flowStarted_ = started; }

  // No settings were found at start-up. The close prompt stays set until the main window has
  // asked once what the close button shall do.
  bool firstRun() const { return firstRun_; }
  bool firstRunClosePrompt() const { return firstRunClosePrompt_; }
  void SetFirstRun(bool first) {
    firstRun_ = first;
    firstRunClosePrompt_ = first;
  }

  // 0 normally, 1 after resources.zip was replaced, -1 after it was removed.
  int32_t resourcePackageChanged() const { return resourcePackageChanged_; }
  void SetResourcePackageChanged(int32_t change) { resourcePackageChanged_ = change; }

  // The settings window changed the language; the main window takes the change once.
  bool languageChanged() const { return languageChanged_; }
  void MarkLanguageChanged() { languageChanged_ = true; }
  bool TakeLanguageChanged() { return languageChanged_.exchange(false); }

  // The game starts on its own when the game flow reaches the enter-game state.
  bool autoEnterGame() const { return autoEnterGame_; }
  void SetAutoEnterGame(bool enter) { autoEnterGame_ = enter; }

  // The mode of the flow run in progress or last ended (0 launcher, 1 game), set on the worker
  // just before a restart's first state. The enter-game and error states are mode 1 whichever
  // flow ends in them; front ends tell a finished launcher check from a finished game flow by it.
  int32_t flowMode() const { return flowMode_; }
  void SetFlowMode(int32_t mode) { flowMode_ = mode; }

  // Game processes started since the launcher started.
  uint64_t gameStarts() const { return gameStarts_; }
  void CountGameStart() { ++gameStarts_; }

  // Failed updates of the launcher's own files in this run, and why the last one failed
  // (worker): the launcher flow ends quietly after one, so the front ends tell each once.
  uint64_t launcherUpdateFailures() const { return launcherUpdateFailures_; }
  const std::string& launcherUpdateFailure() const;
  void RecordLauncherUpdateFailure(std::string why);

  // Worker start: the language and package marks and the automatic entry start cleared.
  void ResetForWorker();

 private:
  std::atomic<bool> flowStarted_{false};
  std::atomic<bool> firstRun_{false};
  std::atomic<bool> firstRunClosePrompt_{false};
  std::atomic<int32_t> resourcePackageChanged_{0};
  std::atomic<bool> languageChanged_{false};
  std::atomic<bool> autoEnterGame_{false};
  std::atomic<int32_t> flowMode_{0};
  std::atomic<uint64_t> gameStarts_{0};
  std::atomic<uint64_t> launcherUpdateFailures_{0};
  std::string launcherUpdateFailure_;
};

}  // namespace model
