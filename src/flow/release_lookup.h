// The release lookup, as every flow that needs to know a release speaks it: the pre_download
// question, the gate, the release's version map and its patch list. Each step selects the base
// URL list its question belongs to, asks once (the engine's single requests are synchronous)
// and hands back what came: the transport's outcome, the body, and the body read in the form
// the question expects. What an outcome means (an error dialog, a quiet end, one step further)
// stays with the caller; the lookup reports, it never decides.
//
// Used by the game and launcher flows (PrepareState, RequestRemoteState, RequestPatchState),
// the idle state's background check and the pre-download. Worker thread only.
#pragma once

#include <string>
#include <vector>

#include "flow/flow_context.h"
#include "flow/gate_protocol.h"
#include "version/version_map.h"

namespace flow {

enum class LookupOutcome {
  kFailed,      // no answer: `code`, `url` and `error` are the transport's
  kUnreadable,  // answered, but not in the expected form: `error` is the parser's text
  kAnswered,    // answered and read
};

struct LookupReply {
  LookupOutcome outcome = LookupOutcome::kFailed;
  int code = -1;      // the transport's code; 0 once anything was answered
  std::string url;    // the request as the engine names it
  std::string body;   // what was answered
  std::string error;  // the transport's text (kFailed) or the parser's (kUnreadable)
  bool failed() const { return outcome == LookupOutcome::kFailed; }
  bool answered() const { return outcome == LookupOutcome::kAnswered; }
};

// "pre_download?...": the next release's addresses ("info"."JAPAN_pc_addr"). An answer
// without them is answered with an empty list (the gate is the other place to look).
struct PreDownloadReply : LookupReply {
  std::vector<std::string> addresses;
};

// "get/urls?...": the gate answer as every flow reads it.
struct GateReply : LookupReply {
  GateAnswer answer;
  bool from_kept = false;  // the launcher flow's kept answer stood in for the request
  // The game's addresses (top-level "DlcAddr"), as the background checks need them: false with
  // the parser's text, or "Get DlcAddr failed" when the answer names none.
  bool HasGameAddresses(std::string* why) const;
};

// The release's version map ("version_map.txt", or the launcher's).
struct MapReply : LookupReply {
  version::ReleaseMap map;
};

// The patches from the installed version. A failed or unreadable list is no list: `patches`
// stays empty and the files come whole.
struct PatchListReply : LookupReply {
  version::VersionMap patches;
};

// What the gate step does with the launcher flow's kept gate answer (FlowMemory::gateAnswer).
enum class KeptGate {
  kLeave,  // neither reads nor drops it (the background checks)
  kDrop,   // drops it, then asks (the launcher flow, which may keep its own answer after)
  kTake,   // uses it once instead of asking when it is fresh and answers the same question;
           // dropped either way (the game flow)
};

// How long a kept gate answer stands in for the game flow's: long enough for the game flow that
// the launcher flow starts, short enough that a flow started later by the player hears the
// gate again.
inline constexpr uint32_t kKeptGateAnswerMs = 30000;

// What the gate protocol's requests of `mode` are built from, as the model holds it now.
GateFacts CurrentGateFacts(FlowContext& ctx, int mode);

class ReleaseLookup {
 public:
  // `mode` chooses the launcher's (0) or the game's (1) map and patch versions; `user` is the
  // asking state's kind, passed to the engine with every request.
  ReleaseLookup(FlowContext& ctx, int mode, int user) : ctx_(ctx), mode_(mode), user_(user) {}

  PreDownloadReply AskPreDownload();
  GateReply AskGate(KeptGate kept = KeptGate::kLeave);
  // Keeps an answer the launcher flow found usable, for the game flow that follows.
  void KeepGateAnswer(const GateReply& reply);
  // `mirrors`, when given, become the resource URLs first: the list this release lives on, set
  // again for every request because the engine's list is shared with the other flows.
  // Without, the resource URLs as the gate step left them.
  MapReply FetchMap(const std::vector<std::string>* mirrors = nullptr);
  PatchListReply FetchPatchList(const std::vector<std::string>* mirrors = nullptr);

 private:
  // Selects the question's base URL list and asks; the reply's outcome is kAnswered or kFailed.
  LookupReply Request(GateQuestion question);
  bool TakeKeptGateAnswer(GateReply* reply);

  FlowContext& ctx_;
  int mode_;
  int user_;
};

}  // namespace flow
