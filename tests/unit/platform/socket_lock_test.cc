// The per-user instance socket and the named locks, over real sockets and files.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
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

  MessageServerCallbacks Callbacks() {
    return {[this](int connection, const Message& message) {
              std::lock_guard<std::mutex> lock(mutex);
              messages.emplace_back(connection, message);
              changed.notify_all();
            },
            [this](int connection) {
              std::lock_guard<std::mutex> lock(mutex);
              closed.push_back(connection);
              changed.notify_all();
            }};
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
