// The configuration documents the launcher reads at start-up (thread 0, before the worker
// starts): the server configuration, the install log, the game id, the package type, the
// command-line overrides, the skin tags, the file-name aliases and the channel texts.
//
// Threads: written on thread 0 during start-up (and by the entry point before it), read on any
// thread afterwards. The install log is rewritten by the update flow and the download engine
// (the download figures, the first-install mark); the channel texts belong to thread 0 (they
// reload with the language).
#pragma once

#include <map>
#include <string>

#include "model/documents.h"

namespace model {

class Configuration {
 public:
  // setting.json.
  const ServerConfig& server() const { return server_; }
  ServerConfig& editServer() { return server_; }

  // Log.json: the download figures of the last update and the first-install mark.
  const InstallLog& installLog() const { return installLog_; }
  InstallLog& editInstallLog() { return installLog_; }
  // Before the game starts, the last download's figures go back to zero.
  void ResetDownloadFigures() {
    installLog_.downloadSpeed = 0;
    installLog_.downloadSize = 0;
    installLog_.downloadTime = 0;
  }

  // gid.txt.
  const std::string& gameId() const { return gameId_; }
  void SetGameId(std::string id) { gameId_ = std::move(id); }
  // extra_config.txt.
  const std::string& installPackageType() const { return installPackageType_; }
  void SetInstallPackageType(std::string type) { installPackageType_ = std::move(type); }

  // Command-line overrides (empty: none), set by the entry point before start-up.
  const std::string& languageOverride() const { return languageOverride_; }
  void SetLanguageOverride(std::string code) { languageOverride_ = std::move(code); }
  const std::string& platformOverride() const { return platformOverride_; }
  void SetPlatformOverride(std::string word) { platformOverride_ = std::move(word); }

  // Skin controls with a `channel` attribute show only for this tag.
  const std::string& channelTag() const { return channelTag_; }
  void SetChannelTag(std::string tag) { channelTag_ = std::move(tag); }
  // Language-adapted images use this tag.
  const std::string& imageLanguageTag() const { return imageLanguageTag_; }
  void SetImageLanguageTag(std::string tag) { imageLanguageTag_ = std::move(tag); }

  // Version-map name with underscores -> real file name with spaces.
  const std::map<std::string, std::string>& fileNameAliases() const { return fileNameAliases_; }
  void SetFileNameAliases(std::map<std::string, std::string> aliases) {
    fileNameAliases_ = std::move(aliases);
  }

  // The channel file's texts and links (thread 0).
  const ChannelTexts& channel() const;
  ChannelTexts& editChannel();

 private:
  ServerConfig server_;
  InstallLog installLog_;
  std::string gameId_;
  std::string installPackageType_;
  std::string languageOverride_;
  std::string platformOverride_;
  std::string channelTag_ = "AppStore";
  std::string imageLanguageTag_;
  std::map<std::string, std::string> fileNameAliases_;
  ChannelTexts channel_;
};

}  // namespace model
