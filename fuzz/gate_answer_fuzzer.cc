// Gate and pre_download answers come from the network: the readers must take any bytes and keep
// their contracts: a game gate answer is accepted exactly when it names a game address, with a
// reason otherwise; a pre_download answer is accepted exactly when it names an address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/compiler.h"
#include "flow/gate_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> dlc;
  std::vector<std::string> pre_download;
  std::string error;
  const bool gate = flow::ParseDlcAddr(body, &dlc, &pre_download, &error, true);
  if (gate ? dlc.empty() : error.empty()) LAUNCHER_TRAP();
  // The common reader: addresses only from members that are there.
  flow::GateAnswer answer;
  const bool parsed = flow::ReadGateAnswer(body, &answer, &error);
  if (!parsed && (answer.has_dlc_addr || answer.has_map || answer.has_others)) LAUNCHER_TRAP();
  if (!answer.has_dlc_addr && !answer.dlc.empty()) LAUNCHER_TRAP();
  if (!answer.has_others && !answer.pre_download.empty()) LAUNCHER_TRAP();
  if (gate != !answer.dlc.empty()) LAUNCHER_TRAP();
  std::vector<std::string> addresses;
  const bool listed = flow::ParsePreDownloadAnswer(body, &addresses);
  if (listed == addresses.empty()) LAUNCHER_TRAP();
  return 0;
}
