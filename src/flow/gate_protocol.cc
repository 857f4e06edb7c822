#include "flow/gate_protocol.h"

#include <algorithm>

#include "base/json.h"
#include "build_config.h"
#include "platform/platform.h"

namespace flow {

uint16_t AdapterChecksum(const std::vector<uint8_t>& address) {
  uint32_t sum = 0;
  for (size_t i = 0; i < address.size(); ++i) {
    sum += (i % 2 == 0) ? address[i] : static_cast<uint32_t>(address[i]) << 8;
  }
  return static_cast<uint16_t>(sum & 0xFFFF);
}

std::string ComposeDeviceId(const std::string& computer_name, uint32_t cpuid_sum,
                            const std::vector<std::vector<uint8_t>>& adapters) {
  std::string id = computer_name + std::to_string(cpuid_sum);
  if (!adapters.empty()) {
    uint32_t number = AdapterChecksum(adapters[0]);
    if (adapters.size() > 1) {
      uint32_t a = number;
      uint32_t b = AdapterChecksum(adapters[1]);
      number = (std::min(a, b) << 16) | std::max(a, b);
    }
    id += std::to_string(number);
  }
  if (id.size() > 259) id.resize(259);
  return id;
}

const std::string& DeviceId() {
  static const std::string id = ComposeDeviceId(platform::ComputerName(), platform::CpuidLeaf0Sum(),
                                                platform::AdapterAddresses());
  return id;
}

std::string RemoveWhiteSpace(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) {
                              return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
                                     c == '\r';
                            }),
             text.end());
  return text;
}

std::string BuildGatePath(const std::string& gate_key, const std::string& local_game_version,
                          const std::string& device_id, bool qa_gate) {
  std::string path = "get/urls?key=";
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
  addresses->clear();
  Json::Value answer;
  if (!base::ParseJson(body, &answer) || !answer.isObject()) return false;
  std::vector<std::string> texts = AddressList(answer["info"]);
  if (texts.empty()) return false;
  Json::Value info;
  if (!base::ParseJson(texts.front(), &info) || !info.isObject()) return false;
  *addresses = AddressList(info["JAPAN_pc_addr"]);
  return !addresses->empty();
}

bool ParseDlcAddr(const std::string& body, std::vector<std::string>* dlc,
                  std::vector<std::string>* pre_download, std::string* error,
                  bool want_pre_download) {
  Json::Value answer;
  std::string parse_error;
  if (!base::ParseJson(body, &answer, &parse_error)) {
    *error = parse_error;
    return false;
  }
  if (!answer.isObject()) {
    *error = "Get DlcAddr failed";
    return false;
  }
  *dlc = AddressList(answer["DlcAddr"]);
  if (dlc->empty()) {
    *error = "Get DlcAddr failed";
    return false;
  }
  if (want_pre_download && pre_download) {
    const Json::Value& others = answer["Others"];
    Json::Value inner;
    if (others.isString() && base::ParseJson(others.asString(), &inner) && inner.isObject())
      *pre_download = AddressList(inner["PreDlcAddr"]);
  }
  return true;
}

}  // namespace flow
