/*
 * Builds the request paths of the gate protocol and reads its JSON answers into plain lists and
 * flags. BuildGateRequest maps each question onto a path and onto the URL list it is asked of,
 * using the gate, pre-download and patch path helpers. The readers parse bodies with
 * base::ParseJson and take addresses out with AddressList, which accepts either one string or an
 * array of strings.
 */
#include "flow/gate_protocol.h"

#include <algorithm>
#include <string_view>

#include "base/json.h"
#include "build_config.h"
#include "version/md5_text.h"

namespace flow {

std::string RemoveWhiteSpace(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) {
                              // Strips the six ASCII white-space characters, so a device
                              // identifier with a trailing newline or space still yields a clean
                              // query.
                              return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
                                     c == '\r';
                            }),
             text.end());
  return text;
}

std::string BuildGatePath(const std::string& gate_key, const std::string& local_game_version,
                          const std::string& device_id, bool qa_gate) {
  std::string path = "get/urls?key=";
  // With an empty gate key, local version "1.2" and device "ab", the path becomes "get/urls?key="
  // + prefix + "1.2&udid=ab"; the QA marker is appended only for a QA gate.
  path +=
      gate_key.empty() ? std::string(build_config::kGateKeyPrefix) + local_game_version : gate_key;
  path += "&udid=" + device_id;
  if (qa_gate) path += "&is_qa=true";
  return RemoveWhiteSpace(std::move(path));
}

std::string BuildPreDownloadPath(const std::string& device_id) {
  return RemoveWhiteSpace("pre_download?channel=JAPAN&udid=" + device_id);
}

std::vector<std::string> AddressList(const Json::Value& value) {
  std::vector<std::string> list;
  if (value.isString()) {
    list.push_back(value.asString());
  } else if (value.isArray()) {
    for (const auto& item : value)
      if (item.isString()) list.push_back(item.asString());
  }
  return list;
}

bool ParsePreDownloadAnswer(const std::string& body, std::vector<std::string>* addresses) {
  // Cleared first, so every false return leaves an empty list.
  addresses->clear();
  Json::Value answer;
  if (!base::ParseJson(body, &answer) || !answer.isObject()) return false;
  std::vector<std::string> texts = AddressList(answer["info"]);
  if (texts.empty()) return false;
  Json::Value info;
  // The info entry holds JSON text itself, so it is parsed a second time; only the first text is
  // read and any later ones are ignored.
  if (!base::ParseJson(texts.front(), &info) || !info.isObject()) return false;
  *addresses = AddressList(info["JAPAN_pc_addr"]);
  return !addresses->empty();
}

namespace {

// The member, or null; unlike operator[] it never adds a missing member.
const Json::Value* Member(const Json::Value& object, std::string_view name) {
  return object.find(name.data(), name.data() + name.size());
}

}  // namespace

std::string PatchPath(const GateFacts& facts, const std::string& file) {
  std::string from = facts.mode ? facts.local_game_version : facts.local_launcher_version;
  // Mode 0 turns launcher version "1_2_3" into "patchs/1.2.3/patch_list.txt"; any other mode uses
  // the game version unchanged.
  if (!facts.mode) std::replace(from.begin(), from.end(), '_', '.');
  return "patchs/" + from + "/" + file;
}

GateRequest BuildGateRequest(GateQuestion question, const GateFacts& facts) {
  // Only the pre-download and gate questions go to the gate URLs; the map, patch list and probe
  // are files under the resource URLs.
  switch (question) {
    case GateQuestion::kPreDownload:
      return {true, BuildPreDownloadPath(facts.device_id)};
    case GateQuestion::kGate:
      return {true, BuildGatePath(facts.gate_key, facts.local_game_version, facts.device_id,
                                  facts.qa_gate)};
    case GateQuestion::kReleaseMap:
      return {false, facts.mode ? "version_map.txt" : "launcher_version_map.txt"};
    case GateQuestion::kPatchList:
      return {false, PatchPath(facts, "patch_list.txt")};
    case GateQuestion::kPatchProbe:
      return {false, PatchPath(facts, "KELP.exe.patch")};
  }
  // A value outside the enumerators gives an empty path asked of the resource URLs.
  return {};
}

bool ReadGateAnswer(const std::string& body, GateAnswer* answer, std::string* error) {
  *answer = GateAnswer();
  Json::Value root;
  if (!base::ParseJson(body, &root, error)) return false;
  if (!root.isObject()) return true;
  // Members are looked up without operator[], which would add the missing ones.
  if (const Json::Value* dlc = Member(root, "DlcAddr")) {
    answer->has_dlc_addr = true;
    // has_dlc_addr records presence alone: a number or object there leaves dlc empty.
    answer->dlc = AddressList(*dlc);
  }
  if (const Json::Value* map = Member(root, "CDN"); map && map->isString()) {
    answer->has_map = true;
    answer->map_text = map->asString();
  }
  const Json::Value* others = Member(root, "Others");
  if (others && others->isString() && base::ParseJson(others->asString(), &answer->others) &&
      answer->others.isObject()) {
    answer->has_others = true;
    if (const Json::Value* pre = Member(answer->others, "PreDlcAddr"))
      answer->pre_download = AddressList(*pre);
  } else {
    // Whatever the parse left behind, others is null whenever has_others is false; errors from
    // parsing this inner text are not written to error.
    answer->others = Json::Value();
  }
  return true;
}

version::VersionMap ReadPatchList(const std::string& body) {
  version::VersionMap patches;
  std::string error;
  // A body that is not a version map yields an empty list, the same as having no patches.
  if (!version::ParseVersionMap(body, &patches, &error)) patches.clear();
  // A patch whose bytes cannot be verified is not used: its file comes whole.
  std::erase_if(patches,
                [](const auto& item) { return !version::EntryCanBeChecked(item.second, nullptr); });
  return patches;
}

bool ParseDlcAddr(const std::string& body, std::vector<std::string>* dlc,
                  std::vector<std::string>* pre_download, std::string* error,
                  bool want_pre_download) {
  GateAnswer answer;
  if (!ReadGateAnswer(body, &answer, error)) return false;
  // A non-object body passes ReadGateAnswer as an empty answer and fails here, as does a DlcAddr
  // with no string in it.
  if (answer.dlc.empty()) {
    *error = "Get DlcAddr failed";
    return false;
  }
  *dlc = answer.dlc;
  // pre_download is written only when it is both wanted and non-null; otherwise it keeps its
  // earlier contents.
  if (want_pre_download && pre_download) *pre_download = answer.pre_download;
  return true;
}

}  // namespace flow
