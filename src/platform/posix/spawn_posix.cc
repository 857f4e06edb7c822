// Starting programs without a shell, and opening web links.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace platform {
namespace {

// The launcher never waits for what it starts; a detached waiter collects the exit status so
// that finished children do not stay behind as zombies.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until the launcher ends; it still runs.
  }
}

}  // namespace

int StartProcess(const std::vector<std::string>& argv, const std::string& working_folder) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  bool ok = true;
  if (!working_folder.empty()) {
    ok = ::posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str()) == 0;
  }
  // The child starts with a clean signal state, whatever the launcher blocks or catches.
  sigset_t empty_mask, defaults;
  sigemptyset(&empty_mask);
  sigemptyset(&defaults);
  for (int signal_number : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGCHLD}) {
    sigaddset(&defaults, signal_number);
  }
  ok = ok && ::posix_spawnattr_setsigmask(&attributes, &empty_mask) == 0 &&
       ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
       ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

  pid_t pid = -1;
  if (ok) {
    // A bare name is looked up on PATH; a path is used as given.
    bool has_slash = argv[0].find('/') != std::string::npos;
    int error = has_slash
                    ? ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ)
                    : ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    if (error != 0) pid = -1;
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (pid > 0) ReapInBackground(pid);
  return pid > 0 ? static_cast<int>(pid) : -1;
}

bool OpenLink(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  if (!web) return false;
  // A link is one token: blanks and control characters have no place in it.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return StartProcess({"xdg-open", url}) > 0;
}

}  // namespace platform
