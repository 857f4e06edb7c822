// Thread 0's task loop when the launcher shows windows: posted, delayed and repeated tasks run
// inside the Qt event loop, through the same posting interface as the plain loop.
#pragma once

#include <memory>

#include "base/message_loop.h"

namespace ui {

// Needs a QApplication on the calling thread, which is the thread that will run the loop.
std::shared_ptr<base::MessageLoop> MakeQtMessageLoop();

}  // namespace ui
