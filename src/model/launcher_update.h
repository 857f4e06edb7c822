// What the update flow left for the launcher's own update: a staged executable to swap in at the
// exit, whether the player is still to be asked about it, web and font files to put in place, and
// whether the server forces the update.
//
// Threads: atomics; the worker's flow writes them, the exit (thread 0, after the worker ended)
// reads them.
#pragma once

#include <atomic>

namespace model {

class LauncherUpdate {
 public:
  // A new launcher executable is staged and replaces this one at the exit.
  bool replaceExecutable() const { return replaceExecutable_; }
  void SetReplaceExecutable(bool pending) { replaceExecutable_ = pending; }
  // The pending mark, cleared: true once for the one who applies the staged executable.
  bool TakeReplaceExecutable() { return replaceExecutable_.exchange(false); }

  // The player has not been asked yet whether to restart into the staged launcher.
  bool promptPending() const { return promptPending_; }
  void SetPromptPending(bool pending) { promptPending_ = pending; }

  // Web files and fonts are staged.
  bool webFilesPending() const { return webFilesPending_; }
  void SetWebFilesPending(bool pending) { webFilesPending_ = pending; }
  bool fontFilesPending() const { return fontFilesPending_; }
  void SetFontFilesPending(bool pending) { fontFilesPending_ = pending; }

  // Something waits for the exit: the executable, web files or fonts.
  bool anythingStaged() const {
    return replaceExecutable_ || webFilesPending_ || fontFilesPending_;
  }

  // The server's map forces the launcher update (the restart is not offered but made).
  bool forced() const { return forced_; }
  void SetForced(bool forced) { forced_ = forced; }

  // Worker start: nothing staged, the question still to ask.
  void Reset() {
    replaceExecutable_ = false;
    webFilesPending_ = false;
    fontFilesPending_ = false;
    promptPending_ = true;
  }

 private:
  std::atomic<bool> replaceExecutable_{false};
  std::atomic<bool> promptPending_{true};
  std::atomic<bool> webFilesPending_{false};
  std::atomic<bool> fontFilesPending_{false};
  std::atomic<bool> forced_{false};
};

}  // namespace model
