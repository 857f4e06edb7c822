// Base of the update-flow states. The model owns the current state and the pre-download state
// and switches them with LauncherModel::SetState; the flow library derives the concrete states.
// Everything here runs on the worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace model {

class State {
 public:
  // Mode 0 is the launcher flow, mode 1 the game flow. Constructing any state clears the
  // model's `errorShown`: a new state means the flow is no longer parked on an error.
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

  // Completions from the download engine, delivered on the worker thread. `code` < 0 is a
  // failure. The base ignores them.
  virtual void OnFileDone(int code, const std::string& url, const std::string& error_text);
  virtual void OnRequestDone(int code, const std::string& url, const char* body, size_t length,
                             const std::string& error_text);
  virtual void OnProbeDone(int code, const std::string& url, bool found,
                           const std::string& error_text);
  virtual void OnSpeedSample(double bytes_per_second);

  int32_t mode = 1;
  // 0 pending, > 0 done, < 0 failed; some states keep a step number here.
  int32_t result = 0;
  int32_t errorCode = 0;
  std::string errorText;    // UTF-8, one line
  std::string errorDetail;  // UTF-8: URL, response body or file names
};

}  // namespace model
