// How a dialog hands its answer back: always as a posted task, after the window has closed, on
// the framework thread that asked for it.
#pragma once

#include <functional>

namespace ui {

// The framework thread the caller runs on (base::kUiThread, base::kWorkerThread, ...); a thread
// without a task loop counts as thread 0, which then receives its answers.
int CurrentFrameworkThread();

// Posts `task` to `thread`. When that thread has no loop any more, nobody can be waiting for the
// answer on it and the task is dropped.
void DeliverOn(int thread, std::function<void()> task);

}  // namespace ui
