// The version texts of a run: the local launcher and game versions, the latest game version the
// server named, the remote map id, the display form of the game version, the offered
// pre-download version and the pre-download folders on disk.
//
// Threads: the worker's. The update flow writes them, the worker's readers (the front ends' facts,
// the reports) read them; every access checks the thread while the worker runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace model {

class VersionTexts {
 public:
  const std::string& localLauncherVersion() const;
  void SetLocalLauncherVersion(std::string version);

  // The game's own version ("" while no game is installed).
  const std::string& localGameVersion() const;
  void SetLocalGameVersion(std::string version);
  // The game folder was read: the version is the local and the latest one, and the display form
  // follows it (a version without one keeps the old display form).
  void SetInstalledGameVersion(const std::string& version);

  const std::string& latestGameVersion() const;
  void SetLatestGameVersion(std::string version);
  // True when both the local and the latest game version are known and differ.
  bool GameVersionChanged() const;

  const std::string& remoteMapId() const;
  void SetRemoteMapId(std::string id);

  // The display form of the local game version (unchanged by a version that has none).
  const std::string& displayGameVersion() const;

  // The pre-download the server offers ("" none).
  const std::string& preDownloadVersion() const;
  void SetPreDownloadVersion(std::string version);

  // Names of the subfolders of the pre-download folder, sorted as found at worker start.
  const std::vector<std::string>& preDownloadFolders() const;
  std::vector<std::string>& editPreDownloadFolders();

  // The display form of a game version "A_B_C"; nullopt when it is not three parts or A is not a
  // decimal number; "" for "".
  static std::optional<std::string> DisplayForm(const std::string& version);

 private:
  std::string localLauncherVersion_ = "1.0.0";
  std::string localGameVersion_;
  std::string remoteMapId_;
  std::string displayGameVersion_;
  std::string latestGameVersion_;
  std::string preDownloadVersion_;
  std::vector<std::string> preDownloadFolders_;
};

}  // namespace model
