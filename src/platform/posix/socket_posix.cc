// The launcher's per-user local socket: one listening instance, records between processes.
//
// Wire form of a record, little-endian: message (4 bytes), wparam (8), lparam (8), payload
// length (4), payload. A record whose length exceeds kMaxMessagePayload ends the connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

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
                     std::unique_ptr<NamedLock> lock, MessageServerCallbacks callbacks)
      : listen_fd_(listen_fd),
        wake_read_(wake_read),
        wake_write_(wake_write),
        path_(std::move(path)),
        lock_(std::move(lock)),
        callbacks_(std::move(callbacks)) {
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
  struct Connection {
    int fd;
    std::string buffer;
  };

  void Run() {
    for (;;) {
      std::vector<pollfd> polled{{wake_read_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
      std::vector<int> ids;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, connection] : connections_) {
          polled.push_back({connection.fd, POLLIN, 0});
          ids.push_back(id);
        }
      }
      if (::poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polled[0].revents) return;
      if (polled[1].revents & POLLIN) Accept();
      for (size_t i = 0; i < ids.size(); ++i) {
        if (polled[i + 2].revents) ReadFrom(ids[i]);
      }
    }
  }

  void Accept() {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!PeerIsSameUser(fd)) {
      ::close(fd);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    connections_[next_id_++] = Connection{fd, {}};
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
  std::mutex mutex_;
  std::map<int, Connection> connections_;
  int next_id_ = 1;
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
                                                    ListenError* error) {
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
                                                       std::move(callbacks));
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

std::unique_ptr<MessageClient> ConnectInstanceSocket(const std::string& name) {
  sockaddr_un address;
  std::string path;
  if (!SocketAddress(name, &address, &path)) return nullptr;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  // The listener must be this user's too: records may carry requests the launcher acts on.
  if (result != 0 || !PeerIsSameUser(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixMessageClient>(fd);
}

}  // namespace platform
