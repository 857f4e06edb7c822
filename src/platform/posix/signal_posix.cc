// Termination requests and the terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace platform {
namespace {

// The signal handler only writes one byte here; a normal thread reads it and runs the handler.
int g_signal_pipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(g_signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void OnTerminationRequest(std::function<void()> handler) {
  static std::once_flag once;
  std::call_once(once, [&handler] {
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // The reading end blocks; only the handler's end must never block.
    ::fcntl(g_signal_pipe[0], F_SETFL, 0);
    try {
      std::thread([handler = std::move(handler)] {
        char byte;
        for (;;) {
          ssize_t n = ::read(g_signal_pipe[0], &byte, 1);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return;
          if (handler) handler();
        }
      }).detach();
    } catch (const std::system_error&) {
      return;  // without the thread the default actions stay: the signals end the process
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  });
}

bool StdinIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

LineReadResult ReadStdinLine(int timeout_ms, std::string* line) {
  // Bytes read past a line end wait here for the next call.
  static std::string pending;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto end = pending.find('\n');
    if (end != std::string::npos) {
      line->assign(pending, 0, end);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      pending.erase(0, end + 1);
      return LineReadResult::kLine;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left < 0) return LineReadResult::kTimeout;
    pollfd waiter{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&waiter, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return LineReadResult::kEnd;
    if (ready == 0) return LineReadResult::kTimeout;
    char chunk[1024];
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (pending.empty()) return LineReadResult::kEnd;
      line->swap(pending);  // a last line without its line end
      pending.clear();
      return LineReadResult::kLine;
    }
    pending.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace platform

namespace platform {

void SuspendSelf() {
  ::raise(SIGSTOP);
}

}  // namespace platform
