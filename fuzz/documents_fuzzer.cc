// The launcher's documents (settings, install log, server and channel configuration) may be
// damaged or edited by hand: every reader must take any JSON (the settings' game folder any
// bytes at all), and what the launcher writes back must read back to the same record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/compiler.h"
#include "base/json.h"
#include "model/documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A settings file that is not JSON at all still gives up its game folder when it can.
  if (auto folder = model::FindGamePath(text)) {
    if (folder->empty()) LAUNCHER_TRAP();
  }
  Json::Value root;
  if (!base::ParseJson(text, &root)) return 0;
  model::EnvSettings settings;
  model::ReadEnvSettings(root, &settings);
  model::EnvSettings settings_again;
  model::ReadEnvSettings(model::WriteEnvSettings(settings), &settings_again);
  if (!(settings_again == settings)) LAUNCHER_TRAP();
  model::InstallLog log;
  model::ReadInstallLog(root, &log);
  const Json::Value written = model::WriteInstallLog(log);
  model::InstallLog log_again;
  model::ReadInstallLog(written, &log_again);
  if (model::WriteInstallLog(log_again) != written) LAUNCHER_TRAP();
  model::ServerConfig config;
  model::ReadServerConfig(root, &config);
  model::ChannelTexts texts;
  model::ReadChannelConfig(root, "ja", &texts);
  return 0;
}
