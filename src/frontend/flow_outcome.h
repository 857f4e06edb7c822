// Where the update flow stands, as a front end tells the player: checking the launcher, ready for
// the game button, working on a named step, done, or failed with a code and a message; and
// whether a question waits for an answer. A pure function of facts read on the worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace frontend {

enum class FlowPhase {
  // No state yet: the launcher check has not begun.
  kStarting,
  // The launcher flow is checking or updating the launcher's own files.
  kCheckingLauncher,
  // The launcher flow ended; the game button decides what comes next.
  kReady,
  // The game flow is on one of its steps (`step` names it).
  kWorking,
  // The game flow ended: the game is installed and current (and started when asked).
  kDone,
  // The game flow stopped on an error (`code`, `message`).
  kFailed,
};

// Steps of the flow, by what the player waits for.
enum class FlowStep {
  kNone,
  kCheckingLauncher,
  kUpdatingLauncher,
  kApplyingLauncher,
  kCheckingGame,
  kFetchingVersionMap,
  kComparingVersions,
  kFetchingPatchList,
  kDownloading,
  kApplying,
  kStartingGame,
  kIdle,
  kStopped,
};

struct FlowFacts {
  int stateId = -1;
  int stateMode = 0;
  // The mode of the flow run that led to the current state (0 launcher, 1 game): the enter-game
  // and error states are always mode 1 whatever flow ended in them.
  int flowMode = 0;
  // The error fields of the current state (set when it is the error state).
  int32_t errorCode = 0;
  std::string errorText;
  std::string errorDetail;
  // The flow was asked to start the game, and how many times the game was started so far.
  bool enterGame = false;
  uint64_t gameStarts = 0;
  // The game flow applies patches rather than whole files.
  bool usesPatches = false;
  // A message box is open (asked and not answered yet).
  bool boxOpen = false;
};

struct FlowOutcome {
  FlowPhase phase = FlowPhase::kStarting;
  FlowStep step = FlowStep::kNone;
  // A question waits for the player; the flow goes on once it is answered.
  bool asking = false;
  // kFailed only.
  int32_t code = 0;
  std::string message;

  bool operator==(const FlowOutcome&) const = default;
};

FlowOutcome DescribeFlow(const FlowFacts& facts);

// The player's name of a step ("checking the launcher", "applying patches"); empty for kNone.
std::string_view StepName(FlowStep step, bool uses_patches = false);

// The one-line message of a failure: "<text> (<detail>)", the text alone without a detail, and
// "the update stopped" when the flow left no text.
std::string FailureMessage(const std::string& text, const std::string& detail);

}  // namespace frontend
