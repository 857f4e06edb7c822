// A sandbox with a real, small volume (a size-limited tmpfs) mounted on a folder inside it, for
// the tests of what a full, read-only or other volume does to moves and copies. Where mounting
// is not allowed the test is skipped with the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "small_volume.h"
#include "test_sandbox.h"

namespace testing_support {

class SmallVolumeSandbox : public Sandbox {
 protected:
  static constexpr int64_t kVolumeBytes = 512 * 1024;

  // Mounts the volume on `folder` (inside the sandbox); a failed mount skips the test.
  void MountVolume(const std::filesystem::path& folder) {
    volume_path_ = folder;
    volume_ = std::make_unique<test_fixtures::SmallVolume>(volume_path_.string(), kVolumeBytes);
    if (!volume_->mounted()) GTEST_SKIP() << volume_->error();
  }
  void TearDown() override {
    volume_.reset();
    Sandbox::TearDown();
  }

  std::filesystem::path volume_path_;
  std::unique_ptr<test_fixtures::SmallVolume> volume_;
};

}  // namespace testing_support
