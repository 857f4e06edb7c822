// A control channel into a running windowed launcher, for end-to-end tests and the demo's
// screenshots: it clicks controls by name through the same input path a pointer takes, reads
// their state, saves screenshots and waits for windows. It exists only when the environment
// names its socket; a normal run has no such variable and nothing listens.
//
// Protocol: one request per line, one JSON object per line in answer, in order.
//   windows                   {"ok":true,"windows":[{"class":..,"visible":..,"minimized":..,
//                             "title":..}]}
//   wait CLASS TIMEOUT_MS     {"ok":true} once an open window of the class is visible
//   get CLASS CONTROL         {"ok":true,"visible":..,"enabled":..,"text":..,"key":..,"class":..,
//                             "minimized":..} (of its window) and "value" for a progress bar
//   click CLASS CONTROL       {"ok":true} after a press and release at the control's centre
//                             (a control in a scrolled list is first wheeled into view)
//   shot CLASS PATH           {"ok":true,"width":..,"height":..} with the window saved as PNG
//   type CLASS CONTROL TEXT   the text field's text replaced by TEXT, typed key by key
//   key CLASS KEY [CONTROL]   Return or Escape, to the control's text field or to the window
//   choose PATH               the open folder chooser confirmed with PATH
// A failure answers {"ok":false,"error":TEXT}. CLASS is a window class name ("Launcher",
// "MsgBox"); CONTROL is a control name, or a path "outer/inner" to one inside another where
// pages reuse names ("tab_assets/btn_download_ctrl"); PATH and TEXT are the rest of the line.
// Thread 0 only.
#pragma once

#include <memory>
#include <string>

namespace ui {

// The variable that names the channel's socket path.
inline constexpr char kTestChannelVariable[] = "LAUNCHER_TEST_CHANNEL";

class TestChannel {
 public:
  // Null unless the variable names a path; otherwise listens there (only this user may
  // connect). A channel that cannot listen says so on stderr and is null too.
  static std::unique_ptr<TestChannel> OpenFromEnvironment();
  ~TestChannel();
  TestChannel(const TestChannel&) = delete;
  TestChannel& operator=(const TestChannel&) = delete;

 private:
  struct Impl;
  explicit TestChannel(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
