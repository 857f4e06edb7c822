/*
 * Finds the caller's framework thread, falling back to the UI thread, and posts dialog answers
 * there as tasks.
 */
#include "ui/dialogs/dialog_result.h"

#include "base/framework_thread.h"

namespace ui {

int CurrentFrameworkThread() {
  for (int id : {base::kUiThread, base::kWorkerThread}) {
    if (base::IsCurrentThread(id)) return id;
  }
  return base::kUiThread;
}

void DeliverOn(int thread, std::function<void()> task) {
  base::PostTask(thread, std::move(task));
}

}  // namespace ui
