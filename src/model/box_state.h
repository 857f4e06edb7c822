// Whether the player is looking at an error or a message box: front ends hold back automatic
// actions while one is open, and the game button tells a box shown since start.
//
// Threads: atomics, any thread. A box opens from any thread and closes on the worker (see
// LauncherModel::ShowMessageBox); the error mark is the flow's.
#pragma once

#include <atomic>
#include <cstdint>

namespace model {

class BoxState {
 public:
  // The flow shows an error to the player.
  bool errorShown() const { return errorShown_; }
  void SetErrorShown(bool shown) { errorShown_ = shown; }

  // A message box is open.
  bool open() const { return open_; }
  // A message box was opened since the launcher started.
  bool shownSinceStart() const { return shownSinceStart_; }

  // A box opens: open, shown, and the box's number, which Close takes.
  uint64_t Open() {
    open_ = true;
    shownSinceStart_ = true;
    return ++generation_;
  }
  // The box numbered `generation` closed; a box opened after it keeps the state open.
  void Close(uint64_t generation) {
    if (generation_ == generation) open_ = false;
  }
  // The box could not be shown at all.
  void Abandon() { open_ = false; }

 private:
  std::atomic<bool> errorShown_{false};
  std::atomic<bool> open_{false};
  std::atomic<bool> shownSinceStart_{false};
  // Counts the boxes opened, so that closing one does not hide a box opened after it.
  std::atomic<uint64_t> generation_{0};
};

}  // namespace model
