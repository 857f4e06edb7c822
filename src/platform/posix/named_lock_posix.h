// Shared by the POSIX implementation files only.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::posix {

enum class LockState { kTaken, kHeldElsewhere, kFailed };
// Tries the advisory lock on `name` in the runtime folder; the lock goes to `lock` when taken.
LockState TakeNamedLock(const std::string& name, std::unique_ptr<NamedLock>* lock);
// LockFile with the permission bits of a newly created lock file.
LockResult LockFile(const std::string& path, std::unique_ptr<NamedLock>* lock, int mode);

}  // namespace platform::posix
