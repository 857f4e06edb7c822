// The settings window rendered page by page with its run-time texts in English, Japanese,
// German and Arabic into build/setting_renders, for a person to look at before a player does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "dialog_test_support.h"
#include "model/launcher_model.h"
#include "model/state.h"
#include "ui/toolkit/box.h"
#include "ui/windows/setting_form.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using testing::DialogTest;

class SettingRenderTest : public DialogTest {};

TEST_F(SettingRenderTest, EveryPageInFourLanguages) {
  const fs::path out = fs::path(LAUNCHER_BINARY_DIR) / "setting_renders";
  fs::create_directories(out);
  const fs::path root =
      fs::temp_directory_path() / ("setting_render_" + std::to_string(::getpid()));
  fs::create_directories(root / "save");
  model::LauncherModel model(root.string());
  model.EditSettings(
      [&](auto& s) { s.gamePath = "/home/player/Games/A rather long folder name/Saltmarch Game"; });
  model.EditSettings([&](auto& s) { s.downloadLimit = true; });
  model.EditSettings([&](auto& s) { s.downloadSpeed = 10240; });
  model.EditSettings([&](auto& s) { s.closeToHide = true; });
  for (const char* code : {"en", "ja", "de", "ar"}) {
    SCOPED_TRACE(code);
    Start(code);
    SettingForm::Hooks hooks;
    hooks.flow_now = [] {
      frontend::FlowFacts facts;
      facts.stateId = model::kEnterGameState;
      facts.stateMode = 1;
      return facts;
    };
    hooks.request_facts = [](std::function<void(const frontend::Facts&)> done) {
      frontend::Facts facts;
      facts.launcherVersion = "1.0.3";
      facts.installedGameVersion = "1.2.7";
      done(facts);
    };
    SettingForm* form = SettingForm::Show(owner_.get(), model, nullptr, hooks);
    ASSERT_NE(form, nullptr);
    form->Layout();
    VListBox* pages = form->pages();
    ASSERT_NE(pages, nullptr);
    // The end of the general page (the speed rows), which is taller than the view.
    pages->SetScrollPos(pages->ItemTop(1).value_or(0) - pages->pos().height);
    EXPECT_TRUE(
        form->SaveImage((out / ("setting_" + std::string(code) + "_page0_end.png")).string()));
    for (int i = 0; i < SettingForm::kPageCount; ++i) {
      pages->SetScrollPos(std::min(pages->ItemTop(i).value_or(0), pages->scroll_range()));
      EXPECT_TRUE(form->SaveImage(
          (out / ("setting_" + std::string(code) + "_page" + std::to_string(i) + ".png"))
              .string()));
    }
    form->Close(0);
    TearDown();
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace ui
