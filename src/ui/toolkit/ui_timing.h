// Timing of thread 0 for the user-interface benchmark (bench/ui.sh). Off unless the environment
// variable LAUNCHER_UI_TIMING names a file when the application object is made; then that file
// receives, one line each, in wall-clock microseconds since the epoch (so that the benchmark can
// set them against the moment it started the process):
//   beat_us N                        the heartbeat's interval
//   frame CLASS UNIX_US              the first frame painted by a window of that class
//   second UNIX_US GAP_US EVENT_US WHAT
//                                    at the end of each second of heartbeats: the longest time
//                                    between two heartbeats (how long the event loop kept away
//                                    from waiting, including time the system gave to other
//                                    processes) and the longest single event delivery (the
//                                    launcher's own work), WHAT naming its receiver's class and
//                                    the event's type (a number of QEvent::Type)
//   gap UNIX_US GAP_US EVENT_US WHAT every gap of 8 ms or more between two heartbeats, with the
//                                    longest event delivered in it
// Frame lines are written at once; the rest stays in a buffer until it is full, Flush is called
// or the process ends. Without the variable nothing is timed and no heartbeat wakes the loop.
#pragma once

#include <QApplication>

#include <memory>
#include <string>

namespace ui::timing {

// Thread 0's application object: a plain one, or with timing on one that times every event
// delivery and runs the heartbeat.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);

// True when the application object was made with timing on.
bool Enabled();

// A window of class `window_class` has painted a frame (called after each paint; only the first
// one of a class is written).
void FramePainted(const std::string& window_class);

// Writes the buffered lines to the file.
void Flush();

}  // namespace ui::timing
