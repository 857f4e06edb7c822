// The install path dialog: the figures it shows, the folder composition, every folder it must
// refuse (each with its message, nothing stored, moved or created), and the real chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

#include "dialog_test_support.h"
#include "frontend/install_path.h"
#include "frontend/units.h"
#include "small_volume.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/setup_path_form.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/folder_chooser.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using testing::DialogTest;
using testing::WaitFor;

// One gibibyte, 2^30 bytes, used for the volume sizes.
constexpr int64_t kGiB = 1LL << 30;

// Each test gets a folder of its own under the temp directory, with a launcher folder inside it,
// and may mount small tmpfs volumes there; Open shows the form with that launcher folder and
// records what the form stores and how it answers.
class SetupPathFormTest : public DialogTest {
 protected:
  void SetUp() override {
    // The random seed and the test name keep this folder apart from other tests and runs;
    // remove_all first clears anything an earlier run left under the same name.
    root_ = fs::temp_directory_path() /
            ("setup_path_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "launcher");
  }
  void TearDown() override {
    // The base teardown comes first, closing the windows while their folders still exist; the
    // volumes are released before root_ is removed.
    DialogTest::TearDown();
    volumes_.clear();
    fs::remove_all(root_);
  }
  // A tmpfs of `bytes` at `name` inside the test folder; null (the test skips) without mounts.
  test_fixtures::SmallVolume* Volume(const std::string& name, int64_t bytes) {
    // When the volume could not be mounted, the unique_ptr is dropped here and the caller gets
    // null.
    auto volume = std::make_unique<test_fixtures::SmallVolume>((root_ / name).string(), bytes);
    if (!volume->mounted()) return nullptr;
    volumes_.push_back(std::move(volume));
    return volumes_.back().get();
  }
  SetupPathForm* Open(const std::string& game_folder) {
    SetupPathForm::Setup setup;
    setup.game_folder = game_folder;
    setup.launcher_folder = (root_ / "launcher").string();
    setup.default_game_folder = (root_ / "launcher/Saltmarch Game").string();
    // Every folder the form stores lands in stored_, so a test can check that it stored exactly
    // once or not at all.
    setup.store = [this](const std::string& folder) { stored_.push_back(folder); };
    return SetupPathForm::Show(owner_.get(), setup, [this](bool ok) { result_ = ok; });
  }

  fs::path root_;
  std::vector<std::unique_ptr<test_fixtures::SmallVolume>> volumes_;
  std::vector<std::string> stored_;
  std::optional<bool> result_;
};

// Trailing separators are dropped, '/' gives '/Saltmarch Game', and a relative choice is taken
// against the base: 'relative' with '/base' becomes '/base/relative/Saltmarch Game'.
TEST(InstallFolderComposition, PutsTheGameFolderInsideTheChosenOne) {
  struct Case {
    const char* chosen;
    const char* expected;
  };
  const std::array<Case, 5> cases{{
      {"/", "/Saltmarch Game"},
      {"/games", "/games/Saltmarch Game"},
      {"/games/", "/games/Saltmarch Game"},
      {"/games//", "/games/Saltmarch Game"},
      {"relative", "/base/relative/Saltmarch Game"},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(frontend::ComposeInstallFolder(c.chosen, "/base"), c.expected) << c.chosen;
  }
}

TEST_F(SetupPathFormTest, ShowsTheSettingWithTheSpaceNeededAndFreeInItsColour) {
  struct Case {
    int64_t volume_bytes;
    const char* colour;
  };
  // An empty tmpfs has all of its size free: exactly 4 GiB is enough, one page less is not.
  const std::array<Case, 2> cases{{{4 * kGiB, "graya2"}, {4 * kGiB - 4096, "red"}}};
  Start("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    auto* volume = Volume(std::string("v_") + c.colour, c.volume_bytes);
    // GTEST_SKIP inside the loop ends the whole test, not just this case.
    if (!volume) GTEST_SKIP() << "no tmpfs mounts here";
    // An empty tmpfs reports its full size as free, so the free figure below is known exactly.
    ASSERT_EQ(volume->FreeBytes(), c.volume_bytes);
    std::string game = (root_ / (std::string("v_") + c.colour) / "Saltmarch Game").string();
    SetupPathForm* form = Open(game);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Find<Label>("text_set_path")->text(), game);
    // The second space is the leading one of the formatted figure " 4.00G".
    EXPECT_EQ(form->Find<Label>("lable_need_space")->text(), "Required disk space:  4.00G");
    auto* free = form->Find<Label>("lable_free_space");
    EXPECT_EQ(free->text(),
              "Available disk space: " +
                  frontend::FormatByteCount(static_cast<uint64_t>(volume->FreeBytes())));
    EXPECT_EQ(free->state_text_color(ControlState::kNormal), c.colour);
    // free_bytes() must agree with the colour, grey at or above kInstallNeedBytes and red below,
    // so the need lies above 4 GiB - 4096 and at most at 4 GiB.
    EXPECT_EQ(form->free_bytes() >= frontend::kInstallNeedBytes, std::string(c.colour) == "graya2");
    form->Close(0);
  }
}

TEST_F(SetupPathFormTest, AUsableChosenFolderIsShownAndStored) {
  Start("en");
  // A large volume, so that the chosen folder passes the space check.
  if (!Volume("big", 8 * kGiB)) GTEST_SKIP() << "no tmpfs mounts here";
  SetupPathForm* form = Open((root_ / "launcher/Saltmarch Game").string());
  ASSERT_NE(form, nullptr);
  std::string chosen = (root_ / "big").string();
  // The chooser is replaced with one that checks its title and answers at once with result 1 and
  // the volume's folder.
  form->SetFolderChooser([chosen](WindowImplBase*, const std::string& title, const std::string&,
                                  std::function<void(int, std::string)> done) {
    EXPECT_EQ(title, "Select a folder");
    done(1, chosen);
  });
  ASSERT_TRUE(Click(*form, "btn_change"));
  // The game folder's name is expected to be appended to the chosen folder.
  std::string expected = chosen + "/Saltmarch Game";
  EXPECT_EQ(form->folder(), expected);
  EXPECT_EQ(form->Find<Label>("text_set_path")->text(), expected);
  EXPECT_EQ(stored_, std::vector<std::string>{expected});
  // Storing the setting creates nothing on disk.
  EXPECT_FALSE(fs::exists(expected));
  ASSERT_TRUE(Click(*form, "btn_ok"));
  // The answer to OK is waited for rather than read at once.
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  EXPECT_EQ(result_, true);
}

TEST_F(SetupPathFormTest, EveryUnusableFolderGetsItsMessageAndNothingChanges) {
  Start("en");
  if (!Volume("big", 8 * kGiB)) GTEST_SKIP() << "no tmpfs mounts here";
  // 1 MiB is far below the 4 GiB needed.
  auto* small = Volume("small", 1 << 20);
  auto* read_only = Volume("read_only", 8 * kGiB);
  ASSERT_TRUE(small && read_only);
  // Made read-only after mounting; SetReadOnly reports whether that worked.
  ASSERT_TRUE(read_only->SetReadOnly(true));
  // launcher/save exists, so the first case chooses a real folder inside the launcher folder.
  fs::create_directories(root_ / "launcher/save");
  std::ofstream(root_ / "big/a_file") << "x";
  fs::create_directories(root_ / "big/blocked");
  // A file named like the game folder inside big/blocked, so composing the game folder there hits
  // a file.
  std::ofstream(root_ / "big/blocked/Saltmarch Game") << "x";

  struct Case {
    const char* name;
    std::string chosen;
    const char* content_key;
  };
  // Seven refusals, each with the key of its message. The second case reaches the launcher folder
  // through '..': launcher/save/..//update normalises to launcher/update. The last case uses a
  // 300-character name, above the 255-byte name limit common to Linux file systems.
  const std::array<Case, 7> cases{{
      {"inside the launcher folder", (root_ / "launcher/save").string(),
       "STRING_ERROR_PATH_IN_LAUNCHER"},
      {"the launcher folder's parent's path through it",
       (root_ / "launcher/save/..//update").string(), "STRING_ERROR_PATH_IN_LAUNCHER"},
      {"read-only mount", (root_ / "read_only").string(), "STRING_ERROR_PATH_READ_ONLY"},
      {"no space", (root_ / "small").string(), "STRING_ERROR_NEED_DISKSPACE"},
      {"a file", (root_ / "big/a_file").string(), "STRING_ERROR_PATH_NOT_FOLDER"},
      {"the game folder is a file", (root_ / "big/blocked").string(),
       "STRING_ERROR_PATH_NOT_FOLDER"},
      {"a name the system refuses", (root_ / "big" / std::string(300, 'n')).string(),
       "STRING_ERROR_PATH_INVALID"},
  }};
  // Every case starts from this setting, which lies on the big volume and is usable.
  std::string setting = (root_ / "big/Saltmarch Game").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupPathForm* form = Open(setting);
    ASSERT_NE(form, nullptr);
    // Read before the refusal, to show afterwards that the free-space figure is unchanged.
    std::string free_before = form->Find<Label>("lable_free_space")->text();
    std::error_code error;
    // The chosen folder's entry count, or -1 when it is not a folder; the error_code overload
    // keeps a missing path from throwing.
    auto before = fs::is_directory(c.chosen, error)
                      ? std::distance(fs::directory_iterator(c.chosen), fs::directory_iterator())
                      : -1;
    EXPECT_FALSE(form->TakeChosenFolder(c.chosen));
    auto* box = static_cast<MsgBox*>(OpenDialog("MsgBox"));
    ASSERT_NE(box, nullptr);
    // The message is owned by the setup form, not by the main window.
    EXPECT_EQ(box->parent_window(), form);
    // The message text with "%ls" replaced by " 4.00G"; for messages without that placeholder it
    // is the text itself.
    std::string expected =
        model::ApplyTextReplacements(Toolkit::Get().Text(c.content_key), {{"%ls", " 4.00G"}});
    // Guards against a key with no text, where an empty label would match an empty expectation.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(box->Find<Label>("content")->text(), expected);
    // The refusal offers a single button.
    EXPECT_FALSE(box->Find<Button>("btn_no")->IsVisible());
    box->Answer(true);
    // Nothing stored, shown, created or moved.
    EXPECT_TRUE(stored_.empty());
    EXPECT_EQ(form->folder(), setting);
    EXPECT_EQ(form->Find<Label>("text_set_path")->text(), setting);
    EXPECT_EQ(form->Find<Label>("lable_free_space")->text(), free_before);
    if (before >= 0) {
      EXPECT_EQ(std::distance(fs::directory_iterator(c.chosen), fs::directory_iterator()), before);
    }
    // The blocked case is skipped, because its game folder path exists as a file by setup.
    if (std::string(c.name) != "the game folder is a file") {
      EXPECT_FALSE(fs::exists(c.chosen + "/Saltmarch Game", error));
    }
    // Closing with 0 answers false; result_ is reset so that the next case waits for its own
    // answer.
    form->Close(0);
    ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
    EXPECT_EQ(result_, false);
    result_.reset();
  }
}

TEST_F(SetupPathFormTest, InstallIntoASettingThatWentBadIsRefusedWithItsMessage) {
  Start("en");
  auto* volume = Volume("went_bad", 8 * kGiB);
  if (!volume) GTEST_SKIP() << "no tmpfs mounts here";
  // The setting is usable when the form opens and only goes read-only afterwards, so the refusal
  // must come from a check made when installing.
  SetupPathForm* form = Open((root_ / "went_bad/Saltmarch Game").string());
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(volume->SetReadOnly(true));
  // Enter is taken, yet the form stays open and shows the read-only message.
  EXPECT_TRUE(form->OnKey(WindowImplBase::kKeyReturn));
  EXPECT_TRUE(form->IsOpen());
  auto* box = static_cast<MsgBox*>(OpenDialog("MsgBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Find<Label>("content")->text(),
            Toolkit::Get().Text("STRING_ERROR_PATH_READ_ONLY"));
  box->Answer(true);
  // Made writable again before Escape, which closes the form with false.
  ASSERT_TRUE(volume->SetReadOnly(false));
  EXPECT_TRUE(form->OnKey(WindowImplBase::kKeyEscape));
  ASSERT_TRUE(WaitFor([this] { return result_.has_value(); }));
  EXPECT_EQ(result_, false);
}

// The system's chooser, driven as a player would: a folder chosen, then a cancel.
TEST_F(SetupPathFormTest, TheFolderChooserAnswersWithThePathOrCancel) {
  Start("en");
  fs::create_directories(root_ / "pick/me");
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    // Filled by the chooser's callback and empty until it runs.
    std::optional<std::pair<int, std::string>> answer;
    ChooseFolder(owner_.get(), "Select a folder", (root_ / "pick").string(),
                 [&answer](int result, std::string path) { answer.emplace(result, path); });
    QFileDialog* dialog = nullptr;
    // Once visible, the chooser is found among all Qt widgets by its object name.
    ASSERT_TRUE(WaitFor([&dialog] {
      for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == "launcher_folder_chooser" && widget->isVisible()) {
          dialog = static_cast<QFileDialog*>(widget);
        }
      }
      return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Select a folder");
    if (accept) {
      dialog->selectFile(QString::fromStdString((root_ / "pick/me").string()));
      // The dialog's own accept, as its Choose button runs it.
      QMetaObject::invokeMethod(dialog, "accept");
    } else {
      dialog->reject();
    }
    // The answer arrives later, not from within accept or reject.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(WaitFor([&answer] { return answer.has_value(); }));
    if (accept) {
      // Accepting answers 1 with the path; rejecting answers 0 with an empty path.
      EXPECT_EQ(answer->first, 1);
      EXPECT_EQ(answer->second, (root_ / "pick/me").string());
    } else {
      EXPECT_EQ(answer->first, 0);
      EXPECT_EQ(answer->second, "");
    }
  }
}

}  // namespace
}  // namespace ui
