#include "download/file_verifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "download/download_task.h"

namespace download {
namespace {

// A hash in progress is handed back once by TakeAll: the engine deletes what it takes, and a
// second cancel (a retry's new batch, then the shutdown at exit) must not get the same task.
// A named pipe holds the hashing thread inside its read until the test lets it go.
TEST(FileVerifierTest, AHashInProgressIsHandedBackOnce) {
  const std::string folder = testing::TempDir() + "verifier-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string pipe_path = folder + "/held";
  ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);

  FileVerifier verifier;
  DownloadTask task;
  task.path = pipe_path;
  verifier.Add(&task);
  // Opening the writing end returns once the hashing thread has opened the file to read it.
  const int writer = ::open(pipe_path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);

  std::deque<DownloadTask*> first = verifier.TakeAll();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.front(), &task);
  EXPECT_TRUE(verifier.TakeAll().empty());

  ASSERT_EQ(::write(writer, "abc", 3), 3);
  ::close(writer);
  // The abandoned result never comes back as finished.
  while (!verifier.Empty()) std::this_thread::yield();
  DownloadTask* finished = nullptr;
  std::string md5;
  EXPECT_FALSE(verifier.TakeFinished(&finished, &md5));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace download
