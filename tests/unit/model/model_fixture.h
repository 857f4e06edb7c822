// A sandbox launcher folder per test, with the test thread registered as thread 0 (front end)
// and thread 1 (worker) so that posted tasks can be run on demand.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/framework_thread.h"
#include "base/message_loop.h"
#include "model/launcher_model.h"
#include "model/main_window.h"
#include "platform/platform.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"

namespace model {

class FakeMainWindow : public MainWindow {
 public:
  void OnEvent(const LauncherEvent& event) override { events.push_back(event); }
  void ShowMessageBox(MessageBoxRequest request) override { boxes.push_back(std::move(request)); }
  void ShowOptionsBox(OptionsBoxRequest request) override { options.push_back(std::move(request)); }
  template <typename Event>
  bool Received() const {
    for (const LauncherEvent& e : events) {
      if (std::holds_alternative<Event>(e)) return true;
    }
    return false;
  }

  std::vector<LauncherEvent> events;
  std::vector<MessageBoxRequest> boxes;
  std::vector<OptionsBoxRequest> options;
};

// A loop the test runs by hand: every due task, then back to the test.
class ManualLoop : public base::MessageLoop {
 public:
  void Run() override {
    while (RunOneDueTask()) {
    }
  }
  void Quit() override {}

 protected:
  void WakeUp() override {}
};

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The sandbox launcher folder of one test. The runtime folder (the game's instance lock and the
// other named locks) and the home folders are the test's own too (see private_user_folders.cc),
// so tests running side by side never meet.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("model_test_") + info->test_suite_name() + "_" + info->name() + "_" +
            std::to_string(platform::ProcessId()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ui_loop_ = std::make_shared<ManualLoop>();
    worker_loop_ = std::make_shared<ManualLoop>();
    base::RegisterCurrentThread(base::kUiThread, ui_loop_);
    base::RegisterCurrentThread(base::kWorkerThread, worker_loop_);
    // No package is open: the model reads below the sandbox's "resources" folder.
    package_.SetDiskFolder(dir_.string());
    RebuildModel({});
  }

  // A fresh model on the sandbox, the fixture's package and table and the other `services`.
  void RebuildModel(LauncherModel::Services services) {
    model_.reset();
    services.package = &package_;
    services.texts = &texts_;
    model_ = std::make_unique<LauncherModel>(dir_.string(), std::move(services));
  }

  void TearDown() override {
    model_.reset();
    base::UnregisterThread(base::kUiThread);
    base::UnregisterThread(base::kWorkerThread);
    std::filesystem::remove_all(dir_);
  }

  // Runs the tasks posted to the thread, including those they post.
  void RunUi() { ui_loop_->Run(); }
  void RunWorker() { worker_loop_->Run(); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  std::filesystem::path dir_;
  resources::ResourcePackage package_;
  resources::LanguageTexts texts_;
  std::shared_ptr<ManualLoop> ui_loop_;
  std::shared_ptr<ManualLoop> worker_loop_;
  std::unique_ptr<LauncherModel> model_;
};

}  // namespace model
