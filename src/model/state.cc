/*
 * Provides the kind-name lookups, the test for which kinds hold the download engine, and the base
 * State's token and no-op engine callbacks.
 */
#include "model/state.h"

#include <atomic>

namespace model {

namespace {

// One process-wide counter; pre-increment makes the first token 1, so 0 is never handed out.
uint64_t NextToken() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

// True for kinds 1 to 3, 5 and 6. RequestPatch (4), EnterGame, Exception and PreDownload leave the
// engine free.
bool StateOccupiesDownloads(int id) {
  return (id >= kPrepareState && id <= kCheckVersionState) || id == kDownloadFilesState ||
         id == kApplyUpdateState;
}

const char* StateName(int id) {
  switch (id) {
    case kNoState:
      return "none";
    case kPrepareState:
      return "PrepareState";
    case kRequestRemoteState:
      return "RequestRemoteState";
    case kCheckVersionState:
      return "CheckVersionState";
    case kRequestPatchState:
      return "RequestPatchState";
    case kDownloadFilesState:
      return "DownloadFilesState";
    case kApplyUpdateState:
      return "ApplyUpdateState";
    case kEnterGameState:
      return "EnterGameState";
    case kExceptionState:
      return "ExceptionState";
    case kPreDownloadState:
      return "PreDownloadState";
    default:
      return "unknown";
  }
}

const char* ModeName(int32_t mode) {
  return mode ? "game" : "launcher";
}

std::string TraceName(const State* state) {
  if (!state) return StateName(kNoState);
  // Kind 1 in mode 1 gives "PrepareState[game]"; any non-zero mode reads as "game".
  return std::string(StateName(state->Id())) + "[" + ModeName(state->mode) + "]";
}

// The token is fixed at construction, so every object gets its own, even one built in place of
// another of the same kind.
State::State(int32_t mode_value) : mode(mode_value), token_(NextToken()) {}

State::~State() = default;

int State::Id() const {
  // The base kind 0 has no case in StateName and traces as "unknown".
  return 0;
}

void State::OnFileDone(int, const std::string&, const std::string&) {}
void State::OnRequestDone(int, const std::string&, const char*, size_t, const std::string&) {}
void State::OnProbeDone(int, const std::string&, bool, const std::string&) {}
void State::OnSpeedSample(double) {}

}  // namespace model
