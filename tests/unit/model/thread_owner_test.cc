// The model's thread rule: a group that belongs to the worker is touched on the worker only,
// once a worker runs.
#include "model/thread_owner.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/framework_thread.h"
#include "model/version_texts.h"

namespace model {
namespace {

// Registers a thread that is not the test's as the worker, for the life of the object.
class OtherThreadIsWorker {
 public:
  OtherThreadIsWorker() {
    std::thread([] { base::RegisterCurrentThread(base::kWorkerThread, nullptr); }).join();
  }
  ~OtherThreadIsWorker() { base::UnregisterThread(base::kWorkerThread); }
};

TEST(ThreadOwnerTest, WorkerDataIsFreeBeforeTheWorkerRunsAndOnlyTheWorkersAfterwards) {
  VersionTexts versions;
  versions.SetLocalGameVersion("10077_1_0");  // set-up before the worker starts
  EXPECT_TRUE(OnOwnerThread(base::kWorkerThread));
  {
    OtherThreadIsWorker worker;
    EXPECT_FALSE(OnOwnerThread(base::kWorkerThread));
    EXPECT_TRUE(OnOwnerThread(base::kUiThread)) << "thread 0 is not registered";
    EXPECT_DEATH(versions.localGameVersion(), "OnOwnerThread");
    EXPECT_DEATH(versions.SetLatestGameVersion("10077_1_1"), "OnOwnerThread");
    bool on_worker = false;
    std::thread([&] {
      base::RegisterCurrentThread(base::kWorkerThread, nullptr);
      on_worker = OnOwnerThread(base::kWorkerThread) && versions.localGameVersion() == "10077_1_0";
    }).join();
    EXPECT_TRUE(on_worker);
  }
  EXPECT_EQ(versions.localGameVersion(), "10077_1_0") << "free again once the worker is gone";
}

}  // namespace
}  // namespace model
