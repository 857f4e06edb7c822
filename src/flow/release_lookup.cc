/*
 * Implements the release lookup's steps on top of one synchronous request. Request builds the path
 * from the model's current facts, picks the gate or the resource URL list, and fills a shared
 * reply from the engine's callback. Each public step copies that base reply into its own reply
 * type and parses the body only when it was answered, downgrading the outcome to kUnreadable when
 * parsing fails. The kept gate answer lives in FlowMemory: KeepGateAnswer stores its path, body
 * and time, and TakeKeptGateAnswer consumes it at most once.
 */
#include "flow/release_lookup.h"

#include <memory>
#include <utility>

namespace flow {

bool GateReply::HasGameAddresses(std::string* why) const {
  // The unreadable case is tested first so the parser's text wins over the fixed "Get DlcAddr
  // failed". `why` is left untouched on success.
  if (outcome == LookupOutcome::kUnreadable) {
    *why = error;
    return false;
  }
  if (failed() || answer.dlc.empty()) {
    *why = "Get DlcAddr failed";
    return false;
  }
  return true;
}

GateFacts CurrentGateFacts(FlowContext& ctx, int mode) {
  const model::LauncherModel& m = ctx.Model();
  GateFacts facts;
  facts.mode = mode;
  facts.gate_key = m.config().server().gateKey;
  facts.local_game_version = m.versions().localGameVersion();
  facts.local_launcher_version = m.versions().localLauncherVersion();
  facts.device_id = ctx.DeviceId();
  facts.qa_gate = m.config().server().qaGate;
  return facts;
}

LookupReply ReleaseLookup::Request(GateQuestion question) {
  GateRequest request = BuildGateRequest(question, CurrentGateFacts(ctx_, mode_));
  if (request.gate_urls)
    ctx_.Mirrors().UseGateUrls();
  else
    ctx_.Mirrors().UseResourceUrls();
  // The engine answers before it returns (without a mirror too, with -1); the reply is shared
  // so that an engine breaking that promise writes into a live object, never a finished frame.
  auto reply = std::make_shared<LookupReply>();
  // Preset so that an engine which never calls back still yields kFailed, code -1 and "no answer".
  reply->url = download::JoinUrl(request.path, "");
  reply->error = "no answer";
  ctx_.Requests().Fetch(
      {download::FetchPurpose::kMemory, request.path, "", user_,
       [reply](int, const download::FetchAnswer& answer) {
         reply->code = answer.code;
         reply->url = answer.request;
         reply->error = answer.error;
         reply->body = answer.data ? std::string(answer.data, answer.length) : std::string();
         reply->outcome = answer.code == 0 ? LookupOutcome::kAnswered : LookupOutcome::kFailed;
       }});
  return std::move(*reply);
}

PreDownloadReply ReleaseLookup::AskPreDownload() {
  PreDownloadReply reply;
  // Only the LookupReply part is assigned; the addresses are parsed only from an answered body.
  static_cast<LookupReply&>(reply) = Request(GateQuestion::kPreDownload);
  if (reply.answered()) ParsePreDownloadAnswer(reply.body, &reply.addresses);
  return reply;
}

bool ReleaseLookup::TakeKeptGateAnswer(GateReply* reply) {
  auto& kept = ctx_.Memory().gateAnswer;
  if (!kept.kept) return false;
  // Moved out and reset before any check, so the kept answer is used at most once even when it
  // turns out stale or mismatched.
  FlowMemory::KeptGateAnswer answer = std::move(kept);
  kept = {};
  const std::string path =
      BuildGateRequest(GateQuestion::kGate, CurrentGateFacts(ctx_, mode_)).path;
  // The path is rebuilt from current facts, so a changed version or key rejects the answer. For
  // example, an answer kept at tick 1000 and read at 32000 is 31000 ms old, more than 30000, so
  // the gate is asked again.
  if (answer.path != path || ctx_.Now() - answer.tick > kKeptGateAnswerMs) return false;
  reply->outcome = LookupOutcome::kAnswered;
  reply->code = 0;
  reply->url = download::JoinUrl(path, "");
  reply->body = std::move(answer.body);
  reply->from_kept = true;
  return true;
}

GateReply ReleaseLookup::AskGate(KeptGate kept) {
  GateReply reply;
  bool taken = false;
  if (kept == KeptGate::kTake) {
    taken = TakeKeptGateAnswer(&reply);
  } else if (kept == KeptGate::kDrop) {
    ctx_.Memory().gateAnswer = {};
  }
  if (!taken) static_cast<LookupReply&>(reply) = Request(GateQuestion::kGate);
  // A kept body is parsed the same way as a fresh one, so it can still turn out unreadable.
  if (reply.answered() && !ReadGateAnswer(reply.body, &reply.answer, &reply.error))
    reply.outcome = LookupOutcome::kUnreadable;
  return reply;
}

void ReleaseLookup::KeepGateAnswer(const GateReply& reply) {
  auto& kept = ctx_.Memory().gateAnswer;
  kept.kept = true;
  // The path is built from the facts at keeping time; TakeKeptGateAnswer compares it with the path
  // built at its own time.
  kept.path = BuildGateRequest(GateQuestion::kGate, CurrentGateFacts(ctx_, mode_)).path;
  kept.body = reply.body;
  kept.tick = ctx_.Now();
}

MapReply ReleaseLookup::FetchMap(const std::vector<std::string>* mirrors) {
  if (mirrors) ctx_.Mirrors().SetResourceUrls(*mirrors);
  MapReply reply;
  static_cast<LookupReply&>(reply) = Request(GateQuestion::kReleaseMap);
  if (reply.answered() && !version::ParseReleaseMap(reply.body, &reply.map, &reply.error))
    reply.outcome = LookupOutcome::kUnreadable;
  return reply;
}

PatchListReply ReleaseLookup::FetchPatchList(const std::vector<std::string>* mirrors) {
  if (mirrors) ctx_.Mirrors().SetResourceUrls(*mirrors);
  PatchListReply reply;
  static_cast<LookupReply&>(reply) = Request(GateQuestion::kPatchList);
  if (reply.answered()) reply.patches = ReadPatchList(reply.body);
  return reply;
}

}  // namespace flow
