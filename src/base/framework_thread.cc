/*
 * Runs a FrameworkThread's loop on a new thread or on the caller's, and keeps a process-wide
 * registry from thread identifiers to loops so any thread can post to another by identifier. Start
 * blocks until the new thread has made its loop and run Init, so loop() and PostTask see that loop
 * once Start returns.
 */
#include "base/framework_thread.h"

#include <future>
#include <mutex>
#include <unordered_map>

namespace base {
namespace {

struct Registration {
  std::shared_ptr<MessageLoop> loop;
  std::thread::id thread;
};

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<int, Registration>& Registry() {
  static std::unordered_map<int, Registration> registry;
  return registry;
}

}  // namespace

FrameworkThread::FrameworkThread(std::string name) : name_(std::move(name)) {}

FrameworkThread::~FrameworkThread() {
  // Destroying a joinable std::thread calls std::terminate, so a started thread is stopped and
  // joined first.
  if (thread_.joinable()) StopAndJoin();
}

std::shared_ptr<MessageLoop> FrameworkThread::CreateLoop() {
  return std::make_shared<PlainMessageLoop>();
}

bool FrameworkThread::Start() {
  if (thread_.joinable()) return false;
  std::promise<void> started;
  auto ready = started.get_future();
  try {
    // Capturing `started` by reference relies on Start waiting on its future; the thread uses it
    // only up to set_value.
    thread_ = std::thread([this, &started] {
      loop_ = CreateLoop();
      Init();
      started.set_value();
      loop_->Run();
      Cleanup();
    });
  } catch (const std::system_error&) {
    return false;
  }
  ready.wait();
  return true;
}

void FrameworkThread::RunOnCurrentThread() {
  loop_ = CreateLoop();
  Init();
  loop_->Run();
  Cleanup();
}

void FrameworkThread::Quit() {
  if (loop_) loop_->Quit();
}

void FrameworkThread::StopAndJoin() {
  Quit();
  // A thread cannot join itself, so a thread stopping itself only quits its loop.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void FrameworkThread::PostTask(Task task, int64_t delay_us, int repeat) {
  if (loop_) loop_->PostTask(std::move(task), delay_us, repeat);
}

void RegisterCurrentThread(int id, std::shared_ptr<MessageLoop> loop) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry()[id] = Registration{std::move(loop), std::this_thread::get_id()};
}

void UnregisterThread(int id) {
  // Declared before the lock, so the dropped loop is destroyed after the registry mutex is
  // released.
  std::shared_ptr<MessageLoop> dropped;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(id);
  if (it == Registry().end()) return;
  dropped = std::move(it->second.loop);
  Registry().erase(it);
}

bool IsCurrentThread(int id) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(id);
  return it != Registry().end() && it->second.thread == std::this_thread::get_id();
}

bool IsThreadRegistered(int id) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return Registry().count(id) != 0;
}

bool PostTask(int id, Task task, int64_t delay_us, int repeat) {
  std::shared_ptr<MessageLoop> loop;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(id);
    if (it == Registry().end()) return false;
    loop = it->second.loop;
  }
  // The loop was copied under the lock and is posted to outside it, so it outlives a concurrent
  // UnregisterThread and its wake-up never runs under the registry mutex.
  loop->PostTask(std::move(task), delay_us, repeat);
  return true;
}

}  // namespace base
