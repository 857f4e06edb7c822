/*
 * Guards the string options: the public address is asserted to the worker and returned by
 * reference, while the activity address is copied in and out under its mutex for any thread.
 */
#include "model/gate_options.h"

#include "model/thread_owner.h"

namespace model {

const std::string& GateOptions::publicIp() const {
  AssertOwnerThread(base::kWorkerThread);
  return publicIp_;
}

void GateOptions::SetPublicIp(std::string address) {
  AssertOwnerThread(base::kWorkerThread);
  publicIp_ = std::move(address);
}

std::string GateOptions::activityAddr() const {
  std::lock_guard<std::mutex> lock(activityMutex_);
  return activityAddr_;
}

void GateOptions::SetActivityAddr(std::string address) {
  std::lock_guard<std::mutex> lock(activityMutex_);
  activityAddr_ = std::move(address);
}

}  // namespace model
