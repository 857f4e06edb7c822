// Timing of thread 0 for the user-interface benchmark (bench/ui.sh). Off unless the environment
// variable LAUNCHER_UI_TIMING names a file when the application object is made; then that file
// receives, one line each, in wall-clock microseconds since the epoch (so that the benchmark can
// set them against the moment it started the process):
//   beat_us N                        the heartbeat's interval
//   frame CLASS UNIX_US              the first frame painted by a window of that class
//   gap UNIX_US GAP_US CPU_US WAIT_US EVENT_US EVENT_CPU_US WHAT
//                                    every gap of 8 ms or more between two heartbeats: its
//                                    length (how long the event loop kept away from waiting),
//                                    thread 0's CPU time within it (the launcher's own work),
//                                    the time thread 0 was ready but the processors ran other
//                                    threads or processes (what remains was spent blocked), and
//                                    the event delivered in it that took the most CPU time: its
//                                    length, its CPU time and WHAT it was (its receiver's class
//                                    and its QEvent::Type number)
//   second UNIX_US GAP_US CPU_US WAIT_US EVENT_US EVENT_CPU_US WHAT
//                                    at the end of each second of heartbeats: its longest gap,
//                                    the most CPU time within one gap, the longest gap's wait
//                                    for a processor, and the event that took the most CPU time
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
