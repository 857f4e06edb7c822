// The gate protocol: request paths, the device identifier and the answer readers shared by the
// update flow, the background checks and the pre-download.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace flow {

// Device identifier: computer name, CPUID signature sum and adapter number, without separators.
// `adapters` empty with `adapters_readable` true contributes nothing, like an unreadable list.
std::string ComposeDeviceId(const std::string& computer_name, uint32_t cpuid_sum,
                            const std::vector<std::vector<uint8_t>>& adapters);
// 16-bit sum of a hardware address read as little-endian 16-bit words.
uint16_t AdapterChecksum(const std::vector<uint8_t>& address);
// This machine's identifier, computed once per process (at most 259 characters).
const std::string& DeviceId();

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

// The game gate answer: top-level "DlcAddr" into `dlc`; when `want_pre_download`, "Others"
// (JSON text) "PreDlcAddr" into `pre_download`. False with "Get DlcAddr failed" (or the parser's
// text) when the answer carries no game address.
bool ParseDlcAddr(const std::string& body, std::vector<std::string>* dlc,
                  std::vector<std::string>* pre_download, std::string* error,
                  bool want_pre_download);

}  // namespace flow
