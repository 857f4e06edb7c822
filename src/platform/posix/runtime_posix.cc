// The per-user runtime folder and advisory named locks in it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/named_lock_posix.h"

namespace platform {
namespace {

// A folder only this user can enter: created 0700 when missing; refused when it is a link,
// belongs to someone else, or others may enter it (another user could plant sockets there).
bool IsPrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 0077) == 0;
}

class FlockLock : public NamedLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }  // closing the descriptor drops the lock

 private:
  int fd_;
};

}  // namespace

std::string RuntimeFolder() {
  auto runtime = GetEnv("XDG_RUNTIME_DIR");
  // The session manager owns $XDG_RUNTIME_DIR and keeps it private; a relative value is ignored.
  if (runtime && IsAbsolutePath(*runtime)) return *runtime;
  std::string folder = "/tmp/launcher-runtime-" + std::to_string(::geteuid());
  return IsPrivateFolder(folder) ? folder : std::string();
}

namespace posix {

LockState TakeNamedLock(const std::string& name, std::unique_ptr<NamedLock>* lock) {
  std::string folder = RuntimeFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) {
    return LockState::kFailed;
  }
  switch (LockFile(folder + "/" + name, lock, 0600)) {
    case LockResult::kTaken:
      return LockState::kTaken;
    case LockResult::kHeldElsewhere:
      return LockState::kHeldElsewhere;
    case LockResult::kFailed:
      break;
  }
  return LockState::kFailed;
}

LockResult LockFile(const std::string& path, std::unique_ptr<NamedLock>* lock, int mode) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return LockResult::kFailed;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? LockResult::kHeldElsewhere : LockResult::kFailed;
  }
  *lock = std::make_unique<FlockLock>(fd);
  return LockResult::kTaken;
}

}  // namespace posix

std::unique_ptr<NamedLock> TryTakeNamedLock(const std::string& name) {
  std::unique_ptr<NamedLock> lock;
  posix::TakeNamedLock(name, &lock);
  return lock;
}

LockResult LockFile(const std::string& path, std::unique_ptr<NamedLock>* lock) {
  return posix::LockFile(path, lock, 0644);
}

LockResult LockFileWaiting(const std::string& path, std::unique_ptr<NamedLock>* lock, int wait_ms) {
  // Asked again every few milliseconds rather than blocking in flock, so the wait has a bound
  // without signals or a second thread.
  constexpr auto kPoll = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    LockResult result = posix::LockFile(path, lock, 0644);
    if (result != LockResult::kHeldElsewhere || std::chrono::steady_clock::now() >= deadline)
      return result;
    std::this_thread::sleep_for(kPoll);
  }
}

bool IsNamedLockHeld(const std::string& name) {
  // The probe's own lock, when it got one, is dropped at once.
  std::unique_ptr<NamedLock> probe;
  return posix::TakeNamedLock(name, &probe) == posix::LockState::kHeldElsewhere;
}

}  // namespace platform
