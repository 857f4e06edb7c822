// What a report carries besides its caller's arguments: the machine, the clock, the launcher's
// state and the download engine's speed figures, read afresh on the worker for every report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace telemetry {

inline constexpr char kGameIdConstant[] = "10043";
inline constexpr char kPackageName[] = "com.morrowgames.kva.pc.jp";

struct ReportValues {
  // The machine.
  std::string installation_id;  // the system's installation identifier (machine id)
  std::string device_id;
  std::string processor_name;
  std::string system_version;          // version text of the operating system
  std::string system_name;             // product name of the operating system
  std::optional<std::string> country;  // unknown: the member is left out
  std::optional<uint64_t> game_folder_free_bytes;

  // The clock: seconds since 1970, UTC.
  int64_t unix_seconds = 0;

  // The launcher.
  std::string install_package_type;
  std::string game_identifier;   // gid.txt
  std::string language;          // the launcher's language code
  std::string toolkit_language;  // the code the interface texts were loaded with
  std::string public_address;
  std::string local_game_version;
  std::string latest_game_version;
  std::string remote_map_id;
  std::string pre_download_version;
  std::string game_folder;
  std::string launcher_folder;
  int32_t download_speed_setting = 0;  // KB/s, whether or not the limit is on
  // Read only for the reports that need it (the launcher event of the "pre_install" step): the
  // probe takes the game's instance lock for a moment.
  bool game_running = false;

  // The download engine: speed samples in bytes per second and the file at the lowest one.
  int64_t lowest_speed = 0;
  int64_t highest_speed = 0;
  std::string lowest_speed_location;
};

}  // namespace telemetry
