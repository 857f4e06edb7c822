// The folder chooser: the system's own file dialog through Qt (the platform's native one where
// a desktop offers it), opened without blocking thread 0.
#pragma once

#include <functional>
#include <string>

namespace ui {

class WindowImplBase;

// Thread 0: opens a folder chooser over `owner` (may be null) titled `title`, starting in
// `start`. `done` runs once on thread 0: (1, absolute path) for a chosen folder, (0, "") for
// cancel or when the owner closes first.
void ChooseFolder(WindowImplBase* owner, const std::string& title, const std::string& start,
                  std::function<void(int result, std::string path)> done);

}  // namespace ui
