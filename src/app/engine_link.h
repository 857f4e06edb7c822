// The shell's contact with the download engine: the worker tick and the exit order's stop. The
// implementation is chosen by CMake (the real engine once its library exists).
#pragma once

namespace app::engine {

// Worker thread: one engine tick.
void Tick();
// Any thread: clears the running flag, which stops every transfer and callback.
void StopRunning();

}  // namespace app::engine
