/*
 * Every accessor asserts the worker thread before touching a text, and setters take their argument
 * by value and move it in. DisplayForm is static and touches no state; SetInstalledGameVersion
 * uses it to refresh the display form.
 */
#include "model/version_texts.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "model/thread_owner.h"

namespace model {
namespace {

void AssertWorker() {
  AssertOwnerThread(base::kWorkerThread);
}

}  // namespace

const std::string& VersionTexts::localLauncherVersion() const {
  AssertWorker();
  return localLauncherVersion_;
}

void VersionTexts::SetLocalLauncherVersion(std::string version) {
  AssertWorker();
  localLauncherVersion_ = std::move(version);
}

const std::string& VersionTexts::localGameVersion() const {
  AssertWorker();
  return localGameVersion_;
}

void VersionTexts::SetLocalGameVersion(std::string version) {
  AssertWorker();
  localGameVersion_ = std::move(version);
}

// An empty version clears the display form. A version that DisplayForm rejects keeps the previous
// display form while the local and latest versions still change.
void VersionTexts::SetInstalledGameVersion(const std::string& version) {
  AssertWorker();
  localGameVersion_ = version;
  latestGameVersion_ = version;
  if (version.empty()) {
    displayGameVersion_.clear();
  } else if (auto display = DisplayForm(version)) {
    displayGameVersion_ = *display;
  }
}

const std::string& VersionTexts::latestGameVersion() const {
  AssertWorker();
  return latestGameVersion_;
}

void VersionTexts::SetLatestGameVersion(std::string version) {
  AssertWorker();
  latestGameVersion_ = std::move(version);
}

bool VersionTexts::GameVersionChanged() const {
  AssertWorker();
  // An empty side counts as unknown, not as a change.
  return !localGameVersion_.empty() && !latestGameVersion_.empty() &&
         localGameVersion_ != latestGameVersion_;
}

const std::string& VersionTexts::remoteMapId() const {
  AssertWorker();
  return remoteMapId_;
}

void VersionTexts::SetRemoteMapId(std::string id) {
  AssertWorker();
  remoteMapId_ = std::move(id);
}

const std::string& VersionTexts::displayGameVersion() const {
  AssertWorker();
  return displayGameVersion_;
}

const std::string& VersionTexts::preDownloadVersion() const {
  AssertWorker();
  return preDownloadVersion_;
}

void VersionTexts::SetPreDownloadVersion(std::string version) {
  AssertWorker();
  preDownloadVersion_ = std::move(version);
}

const std::vector<std::string>& VersionTexts::preDownloadFolders() const {
  AssertWorker();
  return preDownloadFolders_;
}

std::vector<std::string>& VersionTexts::editPreDownloadFolders() {
  AssertWorker();
  return preDownloadFolders_;
}

// For "12345678_7_9": the millions give "12.", then 345678 gives "34.", then 5678 gives "56", and
// the remaining 78, C = 9 and B = 7 follow, making "12.34.56.78.9.7".
std::optional<std::string> VersionTexts::DisplayForm(const std::string& version) {
  if (version.empty()) return std::string();
  std::vector<std::string> parts = base::Split(version, '_');
  // The digit-only check refuses signs and spaces before parsing, so "-5_a_b" has no display form.
  if (parts.size() != 3 || parts[0].empty() ||
      !std::all_of(parts[0].begin(), parts[0].end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::optional<int64_t> parsed = base::ParseInt(parts[0]);
  // A part made only of digits that ParseInt still refuses also yields no display form.
  if (!parsed) return std::nullopt;
  int64_t n = *parsed;
  std::string out;
  if (n > 1000000) {
    out += std::to_string(n / 1000000) + ".";
    n %= 1000000;
  }
  // The tests are strict: n = 10000 writes "0." and then "100", giving "0.100.0" before C and B.
  if (n > 10000) {
    out += std::to_string(n / 10000) + ".";
    n %= 10000;
  } else {
    out += "0.";
  }
  if (n >= 100) {
    out += std::to_string(n / 100);
    n %= 100;
  } else {
    out += "0";
  }
  // The remainder comes first, then the third part, then the second, so B and C come out in
  // reverse order.
  for (const std::string& part : {std::to_string(n), parts[2], parts[1]})
    out.append(".").append(part);
  return out;
}

}  // namespace model
