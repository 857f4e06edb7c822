// What the application shell needs of a front end beyond the model's window interface: whether
// it is hidden, coming to the front for a second start, and closing. All calls on thread 0.
#pragma once

#include "model/main_window.h"

namespace model {

class FrontEnd : public MainWindow {
 public:
  // Creates and shows the front end and registers it as the model's main window.
  virtual void Show() = 0;
  // Hidden (for example in the tray): a second start then posts the show message to it first.
  virtual bool IsHidden() const = 0;
  // A second start asked the running launcher to come to the front.
  virtual void BringToFront() = 0;
  // Unregisters from the model and ends the user-interface loop; `exit_code` becomes the
  // process's exit code. Safe to call more than once (the first code wins).
  virtual void Close(int exit_code) = 0;
  virtual int exit_code() const = 0;
};

}  // namespace model
