// The gate protocol, for every flow that speaks it (the update flow's preparation and remote
// map, the idle state's background check, the pre-download): which question is asked of which
// base URL list at which path, the device identifier, and one reader per answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "model/device_id.h"
#include "version/version_map.h"

namespace flow {

// The questions, in the order the flows ask them.
enum class GateQuestion {
  kPreDownload,  // where the next release's files are ("pre_download?...")
  kGate,         // where this release's files are, and the options ("get/urls?...")
  kReleaseMap,   // the release's version map
  kPatchList,    // the patches from the installed version
  kPatchProbe,   // whether the patches are named ".patch" ("KELP.exe.patch" exists)
};

// What the requests are built from.
struct GateFacts {
  int mode = 1;  // 0 the launcher's files, 1 the game's
  std::string gate_key;
  std::string local_game_version;
  std::string local_launcher_version;
  std::string device_id;
  bool qa_gate = false;
};

struct GateRequest {
  bool gate_urls = false;  // asked of the gate URLs; otherwise of the resource URLs
  std::string path;        // relative to the base URLs
};
GateRequest BuildGateRequest(GateQuestion question, const GateFacts& facts);

// "patchs/<version the patches start from>/<file>": the installed game version, or in mode 0
// the launcher version with "." for "_".
std::string PatchPath(const GateFacts& facts, const std::string& file);

// The device identifier lives with the model, which the reports read it from too.
using model::AdapterChecksum;
using model::ComposeDeviceId;
using model::DeviceId;

std::string RemoveWhiteSpace(std::string text);

// "get/urls?key=..." with the configured gate key, or the built-in prefix followed by the local
// game version; then the device identifier and the QA marker; all white space removed.
std::string BuildGatePath(const std::string& gate_key, const std::string& local_game_version,
                          const std::string& device_id, bool qa_gate);
std::string BuildPreDownloadPath(const std::string& device_id);

// A JSON string or an array of strings, as a list (non-strings in an array are skipped).
std::vector<std::string> AddressList(const Json::Value& value);

// The pre_download answer: "info" (a string or array of strings holding JSON text); the first
// text's "JAPAN_pc_addr" fills `addresses`. True when the list is not empty.
bool ParsePreDownloadAnswer(const std::string& body, std::vector<std::string>* addresses);

// The gate answer as every flow reads it.
struct GateAnswer {
  bool has_dlc_addr = false;     // a top-level "DlcAddr" member, whatever its value
  std::vector<std::string> dlc;  // its addresses (the game's files)
  bool has_map = false;          // a top-level "CDN" string: the game's map text
  std::string map_text;
  bool has_others = false;  // "Others" holds JSON text of an object (the options)
  Json::Value others;
  std::vector<std::string> pre_download;  // "Others"."PreDlcAddr"
};
// False, with the parser's messages, only when the body is not JSON; a JSON value that is not
// an object reads as an empty answer.
bool ReadGateAnswer(const std::string& body, GateAnswer* answer, std::string* error);

// A patch list (the version-map form: target name -> patch md5 and size); empty when the body is
// not one, since a missing list only means whole files. Entries whose patch could not be
// verified are left out: their files come whole.
version::VersionMap ReadPatchList(const std::string& body);

// The game gate answer: top-level "DlcAddr" into `dlc`; when `want_pre_download`, "Others"
// (JSON text) "PreDlcAddr" into `pre_download`. False with "Get DlcAddr failed" (or the parser's
// text) when the answer carries no game address.
bool ParseDlcAddr(const std::string& body, std::vector<std::string>* dlc,
                  std::vector<std::string>* pre_download, std::string* error,
                  bool want_pre_download);

}  // namespace flow
