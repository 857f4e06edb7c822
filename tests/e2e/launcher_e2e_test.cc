// The built launcher.exe, run as a player or a publisher would: a copy in a fresh launcher
// folder (the launcher folder is the executable's folder), its own runtime folder, no display.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "version/file_utils.h"

// Declared here so that Start can copy the test's environment for the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Returns whatever has been written so far, and "" for a missing file, so the wait loops can poll
// output that is still growing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LauncherE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: the socket path inside must fit a Unix socket address.
    root_ = fs::temp_directory_path() /
            ("le2e_" + std::to_string(::getpid()) + "_" + std::to_string(++sandbox_count_));
    // Removed first in case a leftover folder already has this name.
    fs::remove_all(root_);
    // A name containing a space, so every test runs the launcher from such a path.
    folder_ = root_ / "launcher folder";
    runtime_ = root_ / "runtime";
    fs::create_directories(folder_);
    fs::create_directories(runtime_);
    // Owner-only access, the mode expected of a runtime directory.
    fs::permissions(runtime_, fs::perms::owner_all);
    // The copy makes the sandbox folder the launcher's own folder.
    fs::copy_file(LAUNCHER_EXE_PATH, folder_ / "launcher.exe");
  }

  void TearDown() override {
    for (pid_t pid : started_) {
      // WNOHANG returns 0 only while the child still runs; such children are killed and reaped so
      // that no launcher outlives the test or holds files in the sandbox.
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    fs::remove_all(root_);
  }

  // Starts launcher.exe with `args`; standard output and error go to `output`, standard input
  // is empty (no terminal).
  // `descriptor_limit`, when set, caps the launcher's open descriptors (RLIMIT_NOFILE).
  pid_t Start(const std::vector<std::string>& args, const fs::path& output,
              rlim_t descriptor_limit = 0) {
    std::vector<std::string> env_text;
    // Copies the environment without the variables that would point the launcher at the real
    // user's folders, display or locale.
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      for (const char* drop :
           {"XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "DISPLAY=",
            "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "LANG=", "LC_ALL=", "LC_MESSAGES=", "HOME="}) {
        // rfind at position 0 is a prefix test.
        if (entry.rfind(drop, 0) == 0) entry.clear();
      }
      if (!entry.empty()) env_text.push_back(entry);
    }
    // Runtime, config, data and home all point into the sandbox, so the socket and the saved files
    // land there.
    env_text.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
    env_text.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    env_text.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    env_text.push_back("HOME=" + root_.string());
    // A fixed locale, so the output does not depend on the host's language settings.
    env_text.push_back("LANG=C.UTF-8");
    std::vector<std::string> argv_text = {(folder_ / "launcher.exe").string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // These pointers point into argv_text and env_text, whose buffers the forked child still has
    // when it calls execve.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Converted before fork so that the child only makes plain system calls.
    std::string output_path = output.string();

    pid_t pid = ::fork();
    if (pid == 0) {
      int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      // 126 marks a setup failure in the child and 127 a failed execve, so neither is mistaken for
      // the 0 or 2 the tests expect from the launcher.
      if (out < 0 || in < 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      // Started from another folder on purpose: the launcher finds its own.
      if (::chdir("/") != 0) ::_exit(126);
      if (descriptor_limit > 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Only the soft limit is lowered; setrlimit fails when the value exceeds the hard limit.
        limit.rlim_cur = descriptor_limit;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  // Exit code, or -1 when the process did not end within `limit`, -2 when a signal ended it.
  static int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
      int status = 0;
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      // A death by signal maps to -2, kept apart from the -1 of a timeout.
      if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static bool WaitForText(const fs::path& output, const std::string& text,
                          std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      // Rereads the whole output on each poll, so text written in pieces is still found.
      if (ReadFile(output).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Asks a running launcher to stop and checks that it ends cleanly and quickly.
  void Terminate(pid_t pid) {
    auto asked = Clock::now();
    // Checks two things: exit status 0 within 10 s, and that the launcher answered SIGTERM in
    // under 3 s.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, std::chrono::seconds(10)), 0);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3)) << "the exit order took too long";
  }

  fs::path root_;
  fs::path folder_;
  fs::path runtime_;
  std::vector<pid_t> started_;
  // Counts sandboxes within this process, so each test gets a fresh root name.
  static inline int sandbox_count_ = 0;
};

TEST_F(LauncherE2eTest, FirstStartWritesDefaultsAndTerminationSavesTheInstallLog) {
  fs::path output = root_ / "first.txt";
  pid_t pid = Start({"--console", "--watch"}, output);
  ASSERT_GT(pid, 0);
  // The settings files below are read only after the launcher reports that it started.
  ASSERT_TRUE(WaitForText(output, "launcher started in")) << ReadFile(output);

  Json::Value env;
  ASSERT_TRUE(base::ReadJsonFile((folder_ / "save" / "EnvConfig.json").string(), &env));
  EXPECT_EQ(env["languageType"].asInt(), 0);
  EXPECT_EQ(env["gamePath"].asString(), (folder_ / "Saltmarch Game").string());
  EXPECT_TRUE(env["autoUpdate"].asBool());
  EXPECT_FALSE(env["closeToHide"].asBool());
  EXPECT_EQ(env["downloadSpeed"].asInt(), 4096);
  EXPECT_EQ(env["predlcSpeed"].asInt(), 4096);

  Json::Value log;
  fs::path log_path = folder_ / "save" / "Log.json";
  ASSERT_TRUE(base::ReadJsonFile(log_path.string(), &log));
  EXPECT_TRUE(log["firstInstall"].asBool());
  EXPECT_EQ(log["downloadSize"].asUInt64(), 0u);
  EXPECT_EQ(log["downloadVersion"].asString(), "");

  // The exit order writes the install log again: remove it to see that it comes back.
  fs::remove(log_path);
  Terminate(pid);
  // Checked after Terminate, so the file can only have come from the exit path.
  EXPECT_TRUE(fs::exists(log_path));
  EXPECT_NE(ReadFile(output).find("launcher closed"), std::string::npos) << ReadFile(output);
  // Passes when the runtime folder is empty or, failing that, when the socket file is gone.
  EXPECT_TRUE(fs::is_empty(runtime_) || !fs::exists(runtime_ / "_KVA_LAUNCHER_JAPAN"))
      << "the socket file goes with the launcher";
}

TEST_F(LauncherE2eTest, SecondStartBringsTheFirstForwardAndEnds) {
  fs::path first_output = root_ / "first.txt";
  pid_t first = Start({"--console", "--watch"}, first_output);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForText(first_output, "launcher started in")) << ReadFile(first_output);

  // A plain start and one with an override: both only ask the first to come forward.
  const std::vector<std::vector<std::string>> second_starts = {{}, {"set_language", "ja"}};
  // Each second start must exit 0 on its own and must never print the start line.
  for (size_t i = 0; i < second_starts.size(); ++i) {
    const auto& args = second_starts[i];
    fs::path second_output = root_ / ("second" + std::to_string(i) + ".txt");
    pid_t second = Start(args, second_output);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, std::chrono::seconds(10)), 0) << ReadFile(second_output);
    EXPECT_EQ(ReadFile(second_output).find("launcher started in"), std::string::npos)
        << "the second start never runs a front end";
  }
  ASSERT_TRUE(WaitForText(first_output, "another start of the launcher was sent here"))
      << ReadFile(first_output);
  Terminate(first);
}

TEST_F(LauncherE2eTest, FloodOfSilentConnectionsNeitherExhaustsTheLauncherNorHoldsASecondStart) {
  fs::path first_output = root_ / "first.txt";
  // A soft limit of 256 descriptors, far below the 1100 connections opened below.
  pid_t first = Start({"--console", "--watch"}, first_output, 256);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForText(first_output, "launcher started in")) << ReadFile(first_output);

  // Far more idle connections of the same user than the launcher has descriptors. A full queue
  // refuses a connect instead of waiting; it is tried again once the launcher made room.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (runtime_ / "_KVA_LAUNCHER_JAPAN").string();
  // The path and its terminating zero must fit in sun_path, which the short sandbox name from
  // SetUp keeps true.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  std::vector<int> silent;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (silent.size() < 1100 && Clock::now() < deadline) {
    // Non-blocking, so a full listen queue makes connect fail at once; the loop then sleeps 1 ms
    // and retries until the 30 s deadline.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      silent.push_back(fd);
      continue;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Reaching 1100 means the launcher kept taking connections, although it can hold at most 256
  // descriptors at a time.
  EXPECT_EQ(silent.size(), 1100u) << "the launcher stopped taking connections";

  fs::path second_output = root_ / "second.txt";
  // Made while all the silent connections are still open; it must still be passed on to the first
  // launcher.
  pid_t second = Start({}, second_output);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(20)), 0) << ReadFile(second_output);
  EXPECT_TRUE(WaitForText(first_output, "another start of the launcher was sent here"))
      << ReadFile(first_output);
  for (int fd : silent) ::close(fd);
  Terminate(first);
}

TEST_F(LauncherE2eTest, KilledInstanceLeavesNoObstacleForTheNextStart) {
  fs::path output = root_ / "first.txt";
  pid_t first = Start({"--console", "--watch"}, output);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForText(output, "launcher started in"));
  ::kill(first, SIGKILL);
  // SIGKILL runs none of the launcher's exit handling, so whatever it left on disk stays behind.
  EXPECT_EQ(WaitExit(first, std::chrono::seconds(5)), -2);

  fs::path next_output = root_ / "next.txt";
  pid_t next = Start({"--console", "--watch"}, next_output);
  ASSERT_GT(next, 0);
  // The next start must still come up as a first instance.
  ASSERT_TRUE(WaitForText(next_output, "launcher started in")) << ReadFile(next_output);
  Terminate(next);
}

TEST_F(LauncherE2eTest, MakeVersionWritesTheLauncherMapAndExits) {
  pid_t pid = Start({"make_version", "2.3.4"}, root_ / "out.txt");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitExit(pid, std::chrono::seconds(20)), 0) << ReadFile(root_ / "out.txt");

  Json::Value map;
  ASSERT_TRUE(base::ReadJsonFile((folder_ / "launcher_version_map.txt").string(), &map));
  version::FileDigest digest;
  ASSERT_TRUE(version::FileMd5((folder_ / "launcher.exe").string(), &digest));
  EXPECT_EQ(map["version"].asString(), "2.3.4");
  // The map's md5 and size must match the copied executable as FileMd5 computes them.
  EXPECT_EQ(map["list"]["launcher.exe"]["md5"].asString(), digest.md5);
  EXPECT_EQ(map["list"]["launcher.exe"]["size"].asInt64(), digest.size);
  EXPECT_FALSE(fs::exists(folder_ / "save")) << "a tool run starts no launcher";

  fs::create_directories(folder_ / "dependence" / "sub");
  std::ofstream(folder_ / "dependence" / "sub" / "lib.dat") << "payload";
  pid = Start({"make_dependence_version", ""}, root_ / "out2.txt");
  ASSERT_EQ(WaitExit(pid, std::chrono::seconds(20)), 0) << ReadFile(root_ / "out2.txt");
  ASSERT_TRUE(base::ReadJsonFile((folder_ / "dependence_version_map.txt").string(), &map));
  // Names are relative to the launcher folder and use "/" separators; 7 is the length of
  // "payload".
  EXPECT_EQ(map["list"]["dependence/sub/lib.dat"]["size"].asInt64(), 7);
}

TEST_F(LauncherE2eTest, WithoutADisplayTheWindowedStartSuggestsTheConsole) {
  fs::path output = root_ / "no_display.txt";
  pid_t pid = Start({}, output);
  ASSERT_GT(pid, 0);
  // Exit code 2 for a windowed start with no display; Start removed DISPLAY and WAYLAND_DISPLAY.
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(10)), 2) << ReadFile(output);
  const std::string text = ReadFile(output);
  EXPECT_NE(text.find("no display"), std::string::npos) << text;
  EXPECT_NE(text.find("launcher.exe --console"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(folder_ / "save" / "dltrace.log")) << "no flow ran";
}

TEST_F(LauncherE2eTest, OddCommandLinesNeverStopTheLauncher) {
  // 300 characters, far longer than any ordinary argument.
  const std::string long_word(300, 'w');
  const std::vector<std::vector<std::string>> lines = {
      {"--console", "--watch", "set_platform", long_word},
      {"--console", "--watch", "set_language", long_word, long_word},
      {"--console", "--watch", "REPLACE", "a", "b", "c"},
      {"--console", "--watch", "set_language"},
      {"--console", "--watch", "a", "b", "c", "d", "e", "f"},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& args = lines[i];
    fs::path output = root_ / ("odd" + std::to_string(i) + ".txt");
    pid_t pid = Start(args, output);
    ASSERT_GT(pid, 0);
    // args[2] names the odd case in the failure message.
    ASSERT_TRUE(WaitForText(output, "launcher started in")) << args[2] << ReadFile(output);
    Terminate(pid);
  }
  // The finisher role with nothing to do ends at once, without starting a launcher; run from
  // launcher.exe it never deletes the launcher (only a finisher's own copy goes).
  pid_t pid = Start({"replace", "", "", ""}, root_ / "replace.txt");
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(10)), 0);
  EXPECT_TRUE(fs::exists(folder_ / "launcher.exe")) << ReadFile(root_ / "replace.txt");
}

}  // namespace
