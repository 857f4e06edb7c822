// What the gate's answer configures for the rest of the run: how patches are used, the extra web
// parameter, the game-log deletion, the pre-download check, the player's public address and the
// activity page.
//
// Threads: the worker's gate step writes them. The flags are atomics for any thread; the public
// address belongs to the worker; the activity page address is read by the main window on
// thread 0 for every page load, hence its lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace model {

class GateOptions {
 public:
  // 0 no patches, 1 patches applied in memory, 2 patches applied on disk.
  int32_t patchOption() const { return patchOption_; }
  void SetPatchOption(int32_t option) { patchOption_ = option; }
  bool usePatches() const { return patchOption_ > 0; }

  bool useWebExtraParam() const { return useWebExtraParam_; }
  void SetUseWebExtraParam(bool use) { useWebExtraParam_ = use; }

  // The game's log is deleted before the game starts.
  bool deleteLogTxt() const { return deleteLogTxt_; }
  void SetDeleteLogTxt(bool remove) { deleteLogTxt_ = remove; }

  bool preDlcCheck() const { return preDlcCheck_; }
  void SetPreDlcCheck(bool check) { preDlcCheck_ = check; }

  // The player's public address (worker; empty until looked up).
  const std::string& publicIp() const;
  void SetPublicIp(std::string address);

  // The activity page address (empty until the gate answered).
  std::string activityAddr() const;
  void SetActivityAddr(std::string address);

 private:
  std::atomic<int32_t> patchOption_{2};
  std::atomic<bool> useWebExtraParam_{false};
  std::atomic<bool> deleteLogTxt_{false};
  std::atomic<bool> preDlcCheck_{false};
  std::string publicIp_;
  mutable std::mutex activityMutex_;
  std::string activityAddr_;
};

}  // namespace model
