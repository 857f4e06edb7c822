// Base of the update-flow states. The model owns the current state and the pre-download state
// and switches them with LauncherModel::SetState; the flow library derives the concrete states.
// Everything here runs on the worker thread.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace model {

// Kind numbers of the flow states; front ends read them from the state snapshot.
enum StateId : int {
  kNoState = -1,
  kPrepareState = 1,
  kRequestRemoteState = 2,
  kCheckVersionState = 3,
  kRequestPatchState = 4,
  kDownloadFilesState = 5,
  kApplyUpdateState = 6,
  kEnterGameState = 7,
  kExceptionState = 8,
  kPreDownloadState = 9,
};

// The class name of a kind ("PrepareState"), "none" for kNoState, "unknown" otherwise. The
// flow trace and the front ends use these names.
const char* StateName(int id);
// "launcher" for mode 0, "game" otherwise.
const char* ModeName(int32_t mode);
// The flow's working steps (prepare, remote map, version check, download, apply, in either
// mode) hold the download engine: a pre-download started beside them would end their transfers,
// or theirs would end its own.
bool StateOccupiesDownloads(int id);

// IdleForUs: nothing to do until an event arrives.
inline constexpr int64_t kIdleUntilEvent = INT64_MAX;

class State {
 public:
  // Mode 0 is the launcher flow, mode 1 the game flow.
  explicit State(int32_t mode = 1);
  virtual ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The state's kind number (1 to 9 for the flow states); 0 for the base.
  virtual int Id() const;
  // The state becomes current; `previous` (may be null) still exists during the call.
  virtual void Enter(State* previous) = 0;
  // Once per worker tick while current; must return quickly.
  virtual void Tick() = 0;
  // The state stops being current; `next` (may be null) is its successor.
  virtual void Exit(State* next) = 0;
  // How long Tick has nothing to do, in microseconds: 0 when it must run at the next tick (the
  // default, for every state that polls), kIdleUntilEvent when only an event (an engine answer,
  // a posted task such as a question's answer) can give it work, else the time until its next
  // timer. The worker stops its tick while every participant is idle.
  virtual int64_t IdleForUs() { return 0; }

  // Completions from the download engine, delivered on the worker thread. `code` < 0 is a
  // failure. The base ignores them.
  virtual void OnFileDone(int code, const std::string& url, const std::string& error_text);
  virtual void OnRequestDone(int code, const std::string& url, const char* body, size_t length,
                             const std::string& error_text);
  virtual void OnProbeDone(int code, const std::string& url, bool found,
                           const std::string& error_text);
  virtual void OnSpeedSample(double bytes_per_second);

  // Unique per state object for the life of the process (never 0). Requests carry the token of
  // the state that issued them, so an answer reaches that very object or nobody, even when a
  // state of the same kind has replaced it meanwhile.
  uint64_t token() const { return token_; }

  int32_t mode = 1;
  // 0 pending, > 0 done, < 0 failed; some states keep a step number here.
  int32_t result = 0;
  int32_t errorCode = 0;
  std::string errorText;    // UTF-8, one line
  std::string errorDetail;  // UTF-8: URL, response body or file names

 private:
  const uint64_t token_;
};

// "PrepareState[game]": the trace's name of a state (or "none").
std::string TraceName(const State* state);

}  // namespace model
