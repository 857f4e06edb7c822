#include "ui/dialogs/dialog_result.h"

#include "base/framework_thread.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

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

WindowImplBase* FindOwnerWindow() {
  WindowImplBase* owner = Toolkit::Get().FindWindow("Launcher");
  return owner && owner->IsOpen() ? owner : nullptr;
}

}  // namespace ui
