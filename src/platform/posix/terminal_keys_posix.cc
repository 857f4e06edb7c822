// Single keys from the terminal on standard input (the console front end's pause key).
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/platform.h"

namespace platform {
namespace {

// SetStdinKeyMode holds this for its whole run, so concurrent on and off calls cannot interleave
// saving and restoring.
std::mutex g_mode_mutex;
// True exactly while key mode is on and g_original holds the settings to restore.
bool g_saved = false;
termios g_original{};

}  // namespace

bool SetStdinKeyMode(bool on) {
  std::lock_guard<std::mutex> lock(g_mode_mutex);
  if (!::isatty(STDIN_FILENO)) return false;
  if (!on) {
    if (!g_saved) return true;
    g_saved = false;
    return ::tcsetattr(STDIN_FILENO, TCSANOW, &g_original) == 0;
  }
  // A second call while on returns early, so it cannot save the already altered mode as the
  // original.
  if (g_saved) return true;
  termios current{};
  if (::tcgetattr(STDIN_FILENO, &current) != 0) return false;
  g_original = current;
  // Without ICANON a read returns each byte without waiting for Enter; without ECHO the key is not
  // printed.
  current.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // VMIN 1 with VTIME 0 makes a read wait for at least one byte, with no timer.
  current.c_cc[VMIN] = 1;
  current.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &current) != 0) return false;
  g_saved = true;
  return true;
}

KeyReadResult ReadStdinKey(int timeout_ms, char* key) {
  for (;;) {
    pollfd waiter{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&waiter, 1, timeout_ms);
    // A signal during poll restarts the wait with the full timeout.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return KeyReadResult::kEnd;
    if (ready == 0) return KeyReadResult::kTimeout;
    ssize_t n = ::read(STDIN_FILENO, key, 1);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes (end of file) or a read error both end input.
    return n == 1 ? KeyReadResult::kKey : KeyReadResult::kEnd;
  }
}

}  // namespace platform
