// The launcher's documents (settings, install log, server and channel configuration) may be
// damaged or edited by hand: every reader must take any JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.h"
#include "model/documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value root;
  if (!base::ParseJson(std::string(reinterpret_cast<const char*>(data), size), &root)) return 0;
  model::EnvSettings settings;
  model::ReadEnvSettings(root, &settings);
  model::InstallLog log;
  model::ReadInstallLog(root, &log);
  model::ServerConfig config;
  model::ReadServerConfig(root, &config);
  model::ChannelTexts texts;
  model::ReadChannelConfig(root, "ja", &texts);
  return 0;
}
