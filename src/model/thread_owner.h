// The debug check behind the model's thread rules: a field that belongs to one framework thread
// is touched only there.
#pragma once

#include <cassert>

#include "base/framework_thread.h"

namespace model {

// True on the owning thread, and on any thread while no thread is registered under `owner`
// (start-up before the worker runs, single-threaded tests): before the owner exists nobody can
// race with it.
inline bool OnOwnerThread(int owner) {
  return base::IsCurrentThread(owner) || !base::IsThreadRegistered(owner);
}

// Release builds keep their assertions (see CMakeLists.txt), so the rule holds in every test run.
inline void AssertOwnerThread(int owner) {
  assert(OnOwnerThread(owner));
  (void)owner;
}

}  // namespace model
