// The per-user instance socket and the named locks, over real sockets and files.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives every test a runtime folder of its own.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("platform_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_TRUE(SetEnv("XDG_RUNTIME_DIR", dir_.string()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Collects what a server delivers, for waiting on it from the test thread.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, Message>> messages;
  std::vector<int> closed;

  // Records numbered 2525 (the game's registration) make their connection long-lived.
  MessageServerCallbacks Callbacks() {
    MessageServerCallbacks callbacks;
    callbacks.on_message = [this](int connection, const Message& message) {
      std::lock_guard<std::mutex> lock(mutex);
      messages.emplace_back(connection, message);
      changed.notify_all();
    };
    callbacks.on_closed = [this](int connection) {
      std::lock_guard<std::mutex> lock(mutex);
      closed.push_back(connection);
      changed.notify_all();
    };
    callbacks.keeps_open = [](const Message& message) { return message.message == 2525; };
    return callbacks;
  }
  bool WaitForMessages(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5),
                            [&] { return messages.size() >= count; });
  }
  bool WaitForClose() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return !closed.empty(); });
  }
};

sockaddr_un UnixAddress(const fs::path& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

int RawConnect(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = UnixAddress(path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connect that does not wait for the listener to take it; -1 when its queue is full.
int QueuedConnect(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address = UnixAddress(path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits until the other end closed the connection (end of stream or a reset), reading away
// whatever arrives before.
bool WaitForEnd(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiter{fd, POLLIN, 0};
    if (::poll(&waiter, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

// Waits up to `limit` for a child process; its exit status, or nullopt (killed) when it ran on.
std::optional<int> WaitChild(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// CPU time a process has used so far, user and system, in seconds.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 (utime, stime); the text after ")" starts with field 3.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string Header(uint32_t message, int64_t wparam, int64_t lparam, uint32_t length) {
  std::string out;
  auto put = [&out](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  put(message, 4);
  put(static_cast<uint64_t>(wparam), 8);
  put(static_cast<uint64_t>(lparam), 8);
  put(length, 4);
  return out;
}

TEST_F(RuntimeFolderTest, SameUserRecordsArriveWholeInOrderBothWays) {
  Inbox inbox;
  ListenError error = ListenError::kFailed;
  auto server = ListenInstanceSocket("instance", inbox.Callbacks(), &error);
  ASSERT_TRUE(server);
  EXPECT_EQ(error, ListenError::kNone);
  EXPECT_FALSE(ListenInstanceSocket("instance", {}, &error)) << "a second listener while one lives";
  EXPECT_EQ(error, ListenError::kInUse);

  auto client = ConnectInstanceSocket("instance");
  ASSERT_TRUE(client);
  std::string binary("a\0b\xff", 4);
  std::string largest(kMaxMessagePayload, 'x');
  const std::vector<Message> sent = {
      {2026, 0, 0, ""}, {2525, -1, INT64_MAX, binary}, {0xffffffffu, INT64_MIN, 7, largest}};
  for (const auto& message : sent) ASSERT_TRUE(client->Send(message));
  EXPECT_FALSE(client->Send({1, 0, 0, std::string(kMaxMessagePayload + 1, 'y')}));

  ASSERT_TRUE(inbox.WaitForMessages(sent.size()));
  for (size_t i = 0; i < sent.size(); ++i) {
    const Message& got = inbox.messages[i].second;
    EXPECT_EQ(got.message, sent[i].message);
    EXPECT_EQ(got.wparam, sent[i].wparam);
    EXPECT_EQ(got.lparam, sent[i].lparam);
    EXPECT_EQ(got.payload, sent[i].payload);
  }
  int connection = inbox.messages[0].first;
  EXPECT_TRUE(server->IsConnected(connection));
  ASSERT_TRUE(server->Send(connection, {2527, 0, 4, "answer"}));
  auto answer = client->Receive(5000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message, 2527u);
  EXPECT_EQ(answer->lparam, 4);
  EXPECT_EQ(answer->payload, "answer");
  EXPECT_FALSE(client->Receive(50)) << "nothing more was sent";

  client.reset();
  ASSERT_TRUE(inbox.WaitForClose());
  EXPECT_EQ(inbox.closed[0], connection);
  EXPECT_FALSE(server->IsConnected(connection));
  EXPECT_FALSE(server->Send(connection, {1, 0, 0, ""}));
}

TEST_F(RuntimeFolderTest, RecordTrickledByteByByteArrivesWhole) {
  Inbox inbox;
  auto server = ListenInstanceSocket("instance", inbox.Callbacks());
  ASSERT_TRUE(server);
  int fd = RawConnect(dir_ / "instance");
  ASSERT_GE(fd, 0);
  std::string record = Header(2126, 3, 4, 5) + "hello" + Header(2127, 0, 50, 0);
  for (char c : record) {
    ASSERT_EQ(::write(fd, &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(inbox.WaitForMessages(2));
  EXPECT_EQ(inbox.messages[0].second.payload, "hello");
  EXPECT_EQ(inbox.messages[0].second.wparam, 3);
  EXPECT_EQ(inbox.messages[1].second.lparam, 50);
  ::close(fd);
}

TEST_F(RuntimeFolderTest, OversizedRecordEndsTheConnectionWithoutDelivery) {
  Inbox inbox;
  auto server = ListenInstanceSocket("instance", inbox.Callbacks());
  ASSERT_TRUE(server);
  int fd = RawConnect(dir_ / "instance");
  ASSERT_GE(fd, 0);
  std::string record = Header(1, 0, 0, 1) + "k" +
                       Header(2, 0, 0, static_cast<uint32_t>(kMaxMessagePayload + 1)) + "zzz";
  ASSERT_EQ(::write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
  ASSERT_TRUE(inbox.WaitForClose());
  std::lock_guard<std::mutex> lock(inbox.mutex);
  ASSERT_EQ(inbox.messages.size(), 1u) << "the whole record before the bad one still counts";
  EXPECT_EQ(inbox.messages[0].second.message, 1u);
  char byte;
  EXPECT_EQ(::read(fd, &byte, 1), 0) << "the server closed its end";
  ::close(fd);
}

TEST_F(RuntimeFolderTest, StaleSocketOfADeadInstanceIsReplaced) {
  fs::path path = dir_ / "instance";
  {
    // A listener that died without cleaning up leaves its socket file behind.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = UnixAddress(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_FALSE(ConnectInstanceSocket("instance")) << "nobody listens on a leftover";

  Inbox inbox;
  auto server = ListenInstanceSocket("instance", inbox.Callbacks());
  ASSERT_TRUE(server);
  auto client = ConnectInstanceSocket("instance");
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send({2026, 0, 0, ""}));
  EXPECT_TRUE(inbox.WaitForMessages(1));

  server.reset();
  EXPECT_FALSE(fs::exists(path)) << "a clean end removes the socket file";
  EXPECT_TRUE(ListenInstanceSocket("instance", {})) << "the name is free again";
}

TEST_F(RuntimeFolderTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Let the other user reach the socket at all, so that only the peer check can refuse it.
  fs::permissions(dir_, fs::perms::all);
  Inbox inbox;
  auto server = ListenInstanceSocket("instance", inbox.Callbacks());
  ASSERT_TRUE(server);
  fs::permissions(dir_ / "instance", fs::perms::all);

  // Everything the child needs is made before fork: only system calls run after it.
  sockaddr_un address = UnixAddress(dir_ / "instance");
  std::string record = Header(2026, 0, 0, 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
    [[maybe_unused]] auto sent = ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
    char byte;
    // The server hangs up at once instead of reading (unread data makes it a reset).
    ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 4);  // end of stream or reset
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A peer of this user is heard afterwards; the refused record never is.
  auto client = ConnectInstanceSocket("instance");
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send({2127, 0, 0, ""}));
  ASSERT_TRUE(inbox.WaitForMessages(1));
  std::lock_guard<std::mutex> lock(inbox.mutex);
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].second.message, 2127u);
}

// ---- Peers that connect and say nothing, and a process out of descriptors -------------------

TEST_F(RuntimeFolderTest, SilentPeerIsClosedWhileTheRegisteredGameStays) {
  Inbox inbox;
  MessageServerLimits limits;
  limits.idle_ms = 200;
  auto server = ListenInstanceSocket("instance", inbox.Callbacks(), nullptr, limits);
  ASSERT_TRUE(server);
  int game = RawConnect(dir_ / "instance");
  ASSERT_GE(game, 0);
  std::string registration = Header(2525, 0, 1, 0);
  ASSERT_EQ(::write(game, registration.data(), registration.size()),
            static_cast<ssize_t>(registration.size()));
  ASSERT_TRUE(inbox.WaitForMessages(1));
  const int game_connection = inbox.messages[0].first;

  // Connected after the game last spoke: had the game been held to the idle limit, it would
  // have been closed no later than this one.
  int silent = RawConnect(dir_ / "instance");
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(WaitForEnd(silent)) << "a peer that says nothing is let go";
  EXPECT_TRUE(server->IsConnected(game_connection)) << "the game's connection is long-lived";
  std::string echo = Header(2532, 5, 6, 0);
  ASSERT_EQ(::write(game, echo.data(), echo.size()), static_cast<ssize_t>(echo.size()));
  ASSERT_TRUE(inbox.WaitForMessages(2));
  EXPECT_EQ(inbox.messages[1].first, game_connection);
  ::close(game);
  ::close(silent);
}

TEST_F(RuntimeFolderTest, AtThePeerLimitTheQuietestMakesRoomButNeverTheGame) {
  struct Row {
    const char* name;
    std::vector<uint32_t> held;  // records the peers that fill the places sent, in order
    bool newcomer_heard;
    int closed_to_make_room;  // index into `held`, or -1
  };
  const std::array<Row, 2> rows = {{
      {"the peer silent longest goes", {2525, 1, 2}, true, 1},
      {"every place held by a game: the newcomer is refused", {2525, 2525}, false, -1},
  }};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inbox inbox;
    MessageServerLimits limits;
    limits.max_peers = row.held.size();
    auto server = ListenInstanceSocket("instance", inbox.Callbacks(), nullptr, limits);
    ASSERT_TRUE(server);
    std::vector<int> held;
    for (uint32_t number : row.held) {
      int fd = RawConnect(dir_ / "instance");
      ASSERT_GE(fd, 0);
      std::string record = Header(number, 0, 0, 0);
      ASSERT_EQ(::write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
      ASSERT_TRUE(inbox.WaitForMessages(held.size() + 1));
      held.push_back(fd);
    }
    int newcomer = RawConnect(dir_ / "instance");
    ASSERT_GE(newcomer, 0);
    std::string record = Header(7, 0, 0, 0);
    // A refused newcomer may find its connection closed already: no SIGPIPE, and no check.
    const ssize_t sent = ::send(newcomer, record.data(), record.size(), MSG_NOSIGNAL);
    if (row.newcomer_heard) {
      ASSERT_EQ(sent, static_cast<ssize_t>(record.size()));
      ASSERT_TRUE(inbox.WaitForMessages(held.size() + 1));
      EXPECT_EQ(inbox.messages.back().second.message, 7u);
    } else {
      EXPECT_TRUE(WaitForEnd(newcomer));
    }
    for (size_t i = 0; i < held.size(); ++i) {
      const bool goes = static_cast<int>(i) == row.closed_to_make_room;
      if (goes) {
        EXPECT_TRUE(WaitForEnd(held[i])) << "peer " << i;
      }
      EXPECT_EQ(server->IsConnected(inbox.messages[i].first), !goes) << "peer " << i;
    }
    {
      // Not held while the server ends: its thread reports the closed peers to the inbox.
      std::lock_guard<std::mutex> lock(inbox.mutex);
      EXPECT_EQ(inbox.messages.size(), held.size() + (row.newcomer_heard ? 1 : 0));
    }
    for (int fd : held) ::close(fd);
    ::close(newcomer);
    server.reset();
  }
}

TEST_F(RuntimeFolderTest, OutOfDescriptorsTheServerRestsInsteadOfSpinning) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A server that echoes every record, in a process left with room for a few more
    // descriptors only: the peers below exhaust it. It ends with the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::alarm(120);
    ::close(ready[0]);
    static std::atomic<MessageServer*> serving{nullptr};
    MessageServerCallbacks callbacks;
    callbacks.on_message = [](int connection, const Message& message) {
      if (MessageServer* server = serving.load()) server->Send(connection, message);
    };
    MessageServerLimits limits;
    limits.idle_ms = 300;
    auto server = ListenInstanceSocket("instance", callbacks, nullptr, limits);
    if (!server) ::_exit(2);
    serving = server.get();
    rlim_t open = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
      (void)entry;
      ++open;
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = open + 4;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  pollfd waiter{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&waiter, 1, 10000), 1);
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  // Twice as many silent peers as the server can hold: the rest wait in its queue while it has
  // no descriptor for them, and get one as the idle limit lets the first go.
  const auto began = std::chrono::steady_clock::now();
  const double cpu_before = ProcessCpuSeconds(child);
  std::vector<int> peers;
  for (int i = 0; i < 16; ++i) {
    int fd = QueuedConnect(dir_ / "instance");
    if (fd >= 0) peers.push_back(fd);
  }
  ASSERT_GE(peers.size(), 12u);
  for (size_t i = 0; i < peers.size(); ++i)
    EXPECT_TRUE(WaitForEnd(peers[i], std::chrono::seconds(30))) << "peer " << i;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double cpu = ProcessCpuSeconds(child) - cpu_before;
  for (int fd : peers) ::close(fd);

  // Still serving afterwards.
  int speaker = RawConnect(dir_ / "instance");
  ASSERT_GE(speaker, 0);
  std::string record = Header(2532, 1, 2, 0);
  ASSERT_EQ(::write(speaker, record.data(), record.size()), static_cast<ssize_t>(record.size()));
  char echo[24];
  pollfd answer{speaker, POLLIN, 0};
  EXPECT_EQ(::poll(&answer, 1, 10000), 1);
  EXPECT_EQ(::recv(speaker, echo, sizeof(echo), MSG_WAITALL), static_cast<ssize_t>(sizeof(echo)));
  EXPECT_EQ(std::string(echo, sizeof(echo)), record);
  ::close(speaker);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  // A server polling a socket it cannot accept from burns a whole processor while it waits.
  EXPECT_LT(cpu, wall * 0.1) << cpu << " s of processor time in " << wall << " s";
}

TEST_F(RuntimeFolderTest, ConnectGivesUpOnAListenerThatTakesNobody) {
  // A listener that never accepts, its queue full: a connect would wait for room for ever.
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = UnixAddress(dir_ / "instance");
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> queued;
  for (int fd; queued.size() < 8 && (fd = QueuedConnect(dir_ / "instance")) >= 0;)
    queued.push_back(fd);
  ASSERT_LT(queued.size(), 8u) << "the queue never filled";

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(ConnectInstanceSocket("instance", 300) ? 1 : 0);
  std::optional<int> status = WaitChild(child, std::chrono::seconds(20));
  ASSERT_TRUE(status) << "the connect still waits";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  for (int fd : queued) ::close(fd);
  ::close(listener);
}

TEST_F(RuntimeFolderTest, NamedLockIsExclusiveAndTheProbeLeavesItFree) {
  EXPECT_FALSE(IsNamedLockHeld("_Kelp_Instance_"));
  EXPECT_FALSE(IsNamedLockHeld("_Kelp_Instance_")) << "the probe itself must not keep it";
  auto held = TryTakeNamedLock("_Kelp_Instance_");
  ASSERT_TRUE(held);
  EXPECT_TRUE(IsNamedLockHeld("_Kelp_Instance_"));
  EXPECT_FALSE(TryTakeNamedLock("_Kelp_Instance_"));
  EXPECT_FALSE(IsNamedLockHeld("other"));
  held.reset();
  EXPECT_FALSE(IsNamedLockHeld("_Kelp_Instance_"));
  EXPECT_TRUE(TryTakeNamedLock("_Kelp_Instance_"));
}

TEST_F(RuntimeFolderTest, LockHeldByAnotherProcessIsSeen) {
  // Another process holds the lock, as the game would.
  fs::path ready = dir_ / "ready";
  int pid = StartProcess({"python3", "-c",
                          "import fcntl, sys, time\n"
                          "f = open(sys.argv[1], 'a')\n"
                          "fcntl.flock(f, fcntl.LOCK_EX)\n"
                          "open(sys.argv[2], 'w').close()\n"
                          "time.sleep(30)\n",
                          (dir_ / "game.lock").string(), ready.string()});
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 500 && !fs::exists(ready); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(ready));
  EXPECT_TRUE(IsNamedLockHeld("game.lock"));
  ::kill(pid, SIGKILL);
  bool released = false;
  for (int i = 0; i < 500 && !released; ++i) {
    released = !IsNamedLockHeld("game.lock");
    if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(released) << "the lock ends with its holder";
}

TEST_F(RuntimeFolderTest, SocketPathTooLongIsAFailureNotAnotherInstance) {
  ListenError error = ListenError::kNone;
  EXPECT_FALSE(ListenInstanceSocket(std::string(120, 'n'), {}, &error));
  EXPECT_EQ(error, ListenError::kFailed);
  EXPECT_FALSE(ConnectInstanceSocket(std::string(120, 'n')));
}

TEST(RuntimeFolder, PrivateFolderUnderTmpWithoutXdgRuntimeDir) {
  ::unsetenv("XDG_RUNTIME_DIR");
  std::string folder = RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.rfind("/tmp/", 0), 0u);
  struct stat st;
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

}  // namespace
}  // namespace platform
