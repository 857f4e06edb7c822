// The launcher's local documents as records: user settings (EnvConfig.json), install log
// (Log.json), server configuration (setting.json), install package type (extra_config.txt) and
// the channel texts. Reading is soft: a missing or unparsable document changes nothing, and
// each member is taken only when it has the expected JSON type.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

namespace model {

// The player's settings, in the save folder, and the copy of the last good settings written
// beside them with every save.
inline constexpr char kEnvConfigName[] = "EnvConfig.json";
inline constexpr char kEnvConfigBackupName[] = "EnvConfig.json.bak";

// EnvConfig.json.
struct EnvSettings {
  int32_t languageType = 0;  // index into the language table
  std::string gamePath;      // UTF-8
  bool closeToHide = false;
  bool autoUpdate = true;
  bool downloadLimit = false;
  int32_t downloadSpeed = 4096;  // KB/s
  bool predlcLimit = false;
  int32_t predlcSpeed = 4096;  // KB/s
  bool automaticStart = false;
  // Not stored: always the language table's code for `languageType`.
  std::string languageCode = "en";

  bool operator==(const EnvSettings&) const = default;
};

// Log.json. The zero values are those of a fresh model; a missing file means first install.
struct InstallLog {
  bool firstInstall = false;
  uint64_t downloadSize = 0;
  uint64_t downloadSpeed = 0;
  uint64_t downloadTime = 0;
  std::string downloadVersion;
};

// setting.json: empty members mean the deployment's built-in values apply.
struct ServerConfig {
  std::string gateKey;
  std::vector<std::string> gateUrls;
  bool qaGate = false;
  bool disableAutoEnterGame = false;
  std::vector<std::string> dlcUrls;
  std::string activityUrl;
  int32_t refreshInterval = 0;  // minutes
  int32_t updateInterval = 0;   // minutes
  std::string trackUrl;
  std::string caFile;          // extra trusted certificates (PEM bundle)
  std::string attributionUrl;  // replaces the built-in attribution endpoint
  std::string publicIpUrl;     // replaces the built-in public-address echo service
  // Plain-http gate, mirror and endpoint addresses are refused unless this is set.
  bool allowHttp = false;
  // The player's switch for the reports: false sends none of them.
  bool telemetry = true;
};

// One entry of the community-link menu.
struct MenuLinkEntry {
  std::string normalImage;
  std::string hotImage;
  std::string tooltip;
  std::string linkKey;  // key into the link table
  bool operator==(const MenuLinkEntry&) const = default;
};

// The channel configuration's results.
struct ChannelTexts {
  std::map<std::string, std::string> titleTable;     // "title_main", "title_sub"
  std::map<std::string, std::string> linkTable;      // link key -> URL
  std::vector<MenuLinkEntry> menuLinks;              // forum items, then FAQ
  std::map<std::string, std::string> textOverrides;  // language key -> text
};

// Member-by-member readers and writers of the JSON forms. The readers take only members of the
// expected type and leave the other fields as they are.
void ReadEnvSettings(const Json::Value& root, EnvSettings* settings);
Json::Value WriteEnvSettings(const EnvSettings& settings);
// The game folder a settings document names even when the document as a whole is not JSON (cut
// short, or garbage around it): the first "gamePath" member whose text is whole. nullopt when
// there is none, or it is empty.
std::optional<std::string> FindGamePath(std::string_view text);
void ReadInstallLog(const Json::Value& root, InstallLog* log);
Json::Value WriteInstallLog(const InstallLog& log);
// Lists are appended to, never cleared.
void ReadServerConfig(const Json::Value& root, ServerConfig* config);
// The channel file for the language `language_code`; replaces everything in `texts`.
void ReadChannelConfig(const Json::Value& root, const std::string& language_code,
                       ChannelTexts* texts);

}  // namespace model
