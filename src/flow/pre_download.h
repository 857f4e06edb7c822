// The flow's side of the pre-download slot and of the launcher restart.
#pragma once

#include <functional>

namespace flow {

// Ends a pre-download in the model's second slot before a new check starts: a downloading one
// is reported as paused, its transfers cancelled, and it is asked for again at the next
// background check unless the player paused it.
void InterruptPreDownload();

// What the launcher restart does on thread 0 (close the main window and start the self-update
// finisher); set by the application shell. `replace` tells whether a new executable is staged.
std::function<void(bool replace)>& RestartHook();

}  // namespace flow
