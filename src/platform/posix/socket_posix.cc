// The launcher's per-user local socket: one listening instance, records between processes.
//
// Wire form of a record, little-endian: message (4 bytes), wparam (8), lparam (8), payload
// length (4), payload. A record whose length exceeds kMaxMessagePayload ends the connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/named_lock_posix.h"

namespace platform {
namespace {

constexpr size_t kHeaderSize = 4 + 8 + 8 + 4;
constexpr int kSendTimeoutMs = 2000;
// Name of the lock that makes one process the listener; the socket file itself cannot tell a
// live listener from the leftover of one that died.
constexpr char kListenerLockSuffix[] = ".lock";

void PutLittleEndian(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetLittleEndian(const char* data, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  return value;
}

std::string EncodeRecord(const Message& message) {
  std::string out;
  out.reserve(kHeaderSize + message.payload.size());
  PutLittleEndian(&out, message.message, 4);
  PutLittleEndian(&out, static_cast<uint64_t>(message.wparam), 8);
  PutLittleEndian(&out, static_cast<uint64_t>(message.lparam), 8);
  PutLittleEndian(&out, message.payload.size(), 4);
  out += message.payload;
  return out;
}

enum class Decode { kRecord, kNeedMore, kBad };

// Takes one whole record off the front of `buffer`.
Decode DecodeRecord(std::string* buffer, Message* message) {
  if (buffer->size() < kHeaderSize) return Decode::kNeedMore;
  const char* data = buffer->data();
  uint64_t length = GetLittleEndian(data + 20, 4);
  if (length > kMaxMessagePayload) return Decode::kBad;
  if (buffer->size() < kHeaderSize + length) return Decode::kNeedMore;
  message->message = static_cast<uint32_t>(GetLittleEndian(data, 4));
  message->wparam = static_cast<int64_t>(GetLittleEndian(data + 4, 8));
  message->lparam = static_cast<int64_t>(GetLittleEndian(data + 12, 8));
  message->payload.assign(data + kHeaderSize, length);
  buffer->erase(0, kHeaderSize + length);
  return Decode::kRecord;
}

bool SocketAddress(const std::string& name, sockaddr_un* address, std::string* path) {
  std::string folder = RuntimeFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return false;
  *path = folder + "/" + name;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path->size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path->c_str(), path->size() + 1);
  return true;
}

bool PeerIsSameUser(int fd) {
  struct ucred credentials;
  socklen_t length = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::geteuid();
}

// Writes all of `data`, waiting for room at most kSendTimeoutMs in total per wait.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiter{fd, POLLOUT, 0};
      if (::poll(&waiter, 1, kSendTimeoutMs) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

class PosixMessageServer : public MessageServer {
 public:
  PosixMessageServer(int listen_fd, int wake_read, int wake_write, std::string path,
                     std::unique_ptr<NamedLock> lock, MessageServerCallbacks callbacks,
                     MessageServerLimits limits)
      : listen_fd_(listen_fd),
        wake_read_(wake_read),
        wake_write_(wake_write),
        path_(std::move(path)),
        lock_(std::move(lock)),
        callbacks_(std::move(callbacks)),
        limits_(limits),
        backoff_(std::chrono::milliseconds(limits_.accept_backoff_ms)) {
    thread_ = std::thread([this] { Run(); });
  }

  ~PosixMessageServer() override {
    char byte = 1;
    while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    for (auto& [id, connection] : connections_) ::close(connection.fd);
    ::unlink(path_.c_str());
    ::close(listen_fd_);
    ::close(wake_read_);
    ::close(wake_write_);
  }

  bool Send(int connection, const Message& message) override {
    if (message.payload.size() > kMaxMessagePayload) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end()) return false;
    return WriteAll(it->second.fd, EncodeRecord(message));
  }

  bool IsConnected(int connection) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.count(connection) != 0;
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Connection {
    int fd;
    std::string buffer;
    Clock::time_point last_heard;
    bool long_lived = false;
  };

  // Every pass waits for the wake pipe, the listening socket (unless accepting rests after a
  // failure) and the connections, but never past the next idle deadline or the end of the rest,
  // so neither a silent peer nor a listening socket that stays readable keeps the thread busy.
  void Run() {
    for (;;) {
      std::vector<int> closed = CloseIdle(Clock::now());
      NotifyClosed(closed);
      const Clock::time_point now = Clock::now();
      const bool accepting = now >= accept_resumes_;
      // A negative descriptor is skipped by poll: the resting socket is not watched at all.
      std::vector<pollfd> polled{{wake_read_, POLLIN, 0}, {accepting ? listen_fd_ : -1, POLLIN, 0}};
      std::vector<int> ids;
      std::optional<Clock::time_point> wake_at;
      if (!accepting) wake_at = accept_resumes_;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, connection] : connections_) {
          polled.push_back({connection.fd, POLLIN, 0});
          ids.push_back(id);
          if (connection.long_lived) continue;
          const Clock::time_point due = connection.last_heard + IdleLimit();
          if (!wake_at || due < *wake_at) wake_at = due;
        }
      }
      int timeout_ms = -1;
      if (wake_at) {
        // Rounded up, so the pass that wakes finds the deadline passed.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
        timeout_ms = static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
      }
      if (::poll(polled.data(), polled.size(), timeout_ms) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polled[0].revents) return;
      if (accepting && (polled[1].revents & POLLIN)) NotifyClosed(AcceptWaiting());
      for (size_t i = 0; i < ids.size(); ++i) {
        if (polled[i + 2].revents) ReadFrom(ids[i]);
      }
    }
  }

  Clock::duration IdleLimit() const { return std::chrono::milliseconds(limits_.idle_ms); }

  // Closes the connections that are not long-lived and have been silent for the idle limit.
  std::vector<int> CloseIdle(Clock::time_point now) {
    std::vector<int> closed;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (!it->second.long_lived && now - it->second.last_heard >= IdleLimit()) {
        ::close(it->second.fd);
        closed.push_back(it->first);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    return closed;
  }

  void NotifyClosed(const std::vector<int>& closed) {
    if (!callbacks_.on_closed) return;
    for (int id : closed) callbacks_.on_closed(id);
  }

  // Takes the peers waiting in the queue (a bounded number per pass, so reading is not starved).
  // The connections closed to make room.
  std::vector<int> AcceptWaiting() {
    constexpr int kAcceptsPerPass = 32;
    std::vector<int> closed;
    for (int i = 0; i < kAcceptsPerPass; ++i) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // Out of descriptors (EMFILE, ENFILE) or memory, or anything else the queue cannot get
        // past: the peer stays queued and the socket stays readable, so polling it again at
        // once would spin. It rests, longer at every failure in a row.
        accept_resumes_ = Clock::now() + backoff_;
        backoff_ = std::min<Clock::duration>(
            backoff_ * 2, std::chrono::milliseconds(limits_.accept_backoff_max_ms));
        break;
      }
      backoff_ = std::chrono::milliseconds(limits_.accept_backoff_ms);
      if (!PeerIsSameUser(fd)) {
        ::close(fd);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (connections_.size() >= limits_.max_peers) {
        auto quietest = connections_.end();
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
          if (it->second.long_lived) continue;
          if (quietest == connections_.end() || it->second.last_heard < quietest->second.last_heard)
            quietest = it;
        }
        if (quietest == connections_.end()) {
          ::close(fd);  // every place is held by a long-lived peer
          continue;
        }
        ::close(quietest->second.fd);
        closed.push_back(quietest->first);
        connections_.erase(quietest);
      }
      connections_[next_id_++] = Connection{fd, {}, Clock::now()};
    }
    return closed;
  }

  void ReadFrom(int id) {
    std::vector<Message> messages;
    bool closed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = connections_.find(id);
      if (it == connections_.end()) return;
      Connection& connection = it->second;
      char chunk[16 * 1024];
      for (;;) {
        ssize_t n = ::recv(connection.fd, chunk, sizeof(chunk), 0);
        if (n > 0) {
          connection.buffer.append(chunk, static_cast<size_t>(n));
          connection.last_heard = Clock::now();
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        closed = true;  // orderly end or a broken connection
        break;
      }
      for (;;) {
        Message message;
        Decode result = DecodeRecord(&connection.buffer, &message);
        if (result == Decode::kNeedMore) break;
        if (result == Decode::kBad) {
          closed = true;
          break;
        }
        if (!connection.long_lived && callbacks_.keeps_open && callbacks_.keeps_open(message))
          connection.long_lived = true;
        messages.push_back(std::move(message));
      }
      // Records that arrived whole before the end are still delivered.
      if (closed) {
        ::close(connection.fd);
        connections_.erase(it);
      }
    }
    // Callbacks run without the lock, so they may Send on this or any connection.
    if (callbacks_.on_message) {
      for (const auto& message : messages) callbacks_.on_message(id, message);
    }
    if (closed && callbacks_.on_closed) callbacks_.on_closed(id);
  }

  int listen_fd_;
  int wake_read_;
  int wake_write_;
  std::string path_;
  std::unique_ptr<NamedLock> lock_;
  MessageServerCallbacks callbacks_;
  const MessageServerLimits limits_;
  std::mutex mutex_;
  std::map<int, Connection> connections_;
  int next_id_ = 1;
  // Server thread only: when accepting may be tried again, and the next rest.
  Clock::time_point accept_resumes_{};
  Clock::duration backoff_;
  std::thread thread_;
};

class PosixMessageClient : public MessageClient {
 public:
  explicit PosixMessageClient(int fd) : fd_(fd) {}
  ~PosixMessageClient() override { ::close(fd_); }

  bool Send(const Message& message) override {
    if (message.payload.size() > kMaxMessagePayload) return false;
    return WriteAll(fd_, EncodeRecord(message));
  }

  std::optional<Message> Receive(int timeout_ms) override {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      Message message;
      Decode result = DecodeRecord(&buffer_, &message);
      if (result == Decode::kRecord) return message;
      if (result == Decode::kBad) return std::nullopt;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left < 0) return std::nullopt;
      pollfd waiter{fd_, POLLIN, 0};
      int ready = ::poll(&waiter, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      char chunk[16 * 1024];
      ssize_t n = ::recv(fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<MessageServer> ListenInstanceSocket(const std::string& name,
                                                    MessageServerCallbacks callbacks,
                                                    ListenError* error,
                                                    MessageServerLimits limits) {
  ListenError ignored;
  if (!error) error = &ignored;
  *error = ListenError::kFailed;
  sockaddr_un address;
  std::string path;
  if (!SocketAddress(name, &address, &path)) return nullptr;
  // Whoever holds the lock is the live listener; it is released by the kernel when that
  // process ends, so a socket file found without it is a dead instance's leftover.
  std::unique_ptr<NamedLock> lock;
  auto state = posix::TakeNamedLock(name + kListenerLockSuffix, &lock);
  if (state == posix::LockState::kHeldElsewhere) *error = ListenError::kInUse;
  if (state != posix::LockState::kTaken) return nullptr;
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return nullptr;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  try {
    auto server = std::make_unique<PosixMessageServer>(fd, wake[0], wake[1], path, std::move(lock),
                                                       std::move(callbacks), limits);
    *error = ListenError::kNone;
    return server;
  } catch (const std::system_error&) {
    ::close(fd);
    ::close(wake[0]);
    ::close(wake[1]);
    ::unlink(path.c_str());
    return nullptr;
  }
}

std::unique_ptr<MessageClient> ConnectInstanceSocket(const std::string& name, int timeout_ms) {
  sockaddr_un address;
  std::string path;
  if (!SocketAddress(name, &address, &path)) return nullptr;
  // Non-blocking, so a listener that takes nobody (its queue full) cannot hold the caller: a
  // second start would otherwise hang in connect for as long as the first one is stuck.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  auto left_ms = [&deadline] {
    return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
  };
  int wait_ms = 5;
  bool connected = false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      connected = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // The listener's queue is full: a local socket gives no event for room in it, so the
      // connect is tried again after short, growing pauses until the time is up.
      const int64_t left = left_ms();
      if (left == 0) break;
      ::poll(nullptr, 0, static_cast<int>(std::min<int64_t>(wait_ms, left)));
      wait_ms = std::min(wait_ms * 2, 100);
      continue;
    }
    if (errno == EINPROGRESS) {
      pollfd waiter{fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&waiter, 1, static_cast<int>(left_ms()));
      } while (ready < 0 && errno == EINTR);
      int error = 0;
      socklen_t length = sizeof(error);
      connected =
          ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    break;
  }
  // The listener must be this user's too: records may carry requests the launcher acts on.
  if (!connected || !PeerIsSameUser(fd)) {
    ::close(fd);
    return nullptr;
  }
  // The client's own reads and writes wait with poll; the descriptor goes back to blocking as
  // it always was for them.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixMessageClient>(fd);
}

}  // namespace platform
