// Every dialog rendered with its run-time texts in English, Japanese, German and Arabic into
// build/dialog_renders, for a person to look at before a player does.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog_test_support.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/options_box.h"
#include "ui/dialogs/pre_dlc_form.h"
#include "ui/dialogs/pre_dlc_popup_form.h"
#include "ui/dialogs/setup_path_form.h"

namespace ui {
namespace {

using testing::DialogTest;

// Adds nothing to DialogTest: Start, TearDown and owner_ all come from it.
class DialogRenderTest : public DialogTest {};

TEST_F(DialogRenderTest, EveryDialogInFourLanguages) {
  // The images go under the build directory named by LAUNCHER_BINARY_DIR; create_directories
  // leaves an existing folder as it is, so reruns overwrite the same files.
  const std::filesystem::path out = std::filesystem::path(LAUNCHER_BINARY_DIR) / "dialog_renders";
  std::filesystem::create_directories(out);
  // Japanese and German test width and glyphs, and Arabic tests the mirrored layout; each language
  // gets its own Start.
  for (const char* code : {"en", "ja", "de", "ar"}) {
    SCOPED_TRACE(code);
    Start(code);
    model::MessageBoxRequest request;
    request.title_key = "STRING_ERROR_NOTICE";
    request.content_key = "STRING_ERROR_NEED_DISKSPACE_R";
    // Both placeholders are filled, so the render shows the content as a player would read it
    // rather than with raw placeholders.
    request.content_replacements = {{"{p2}", " 4.00G"}, {"{p1}", "/home/player/Games"}};
    request.cancel_key = "STRING_CANCEL";
    request.confirm_key = "STRING_DOWNLOAD_CONTINUE";
    request.detail = "error 28: No space left on device";
    MsgBox* box = MsgBox::Show(owner_.get(), request);
    ASSERT_NE(box, nullptr);
    // SaveImage reports success as a bool; each file name carries the language code so the four
    // renders sit side by side.
    EXPECT_TRUE(box->SaveImage((out / ("msgbox_" + std::string(code) + ".png")).string()));
    // Each dialog is answered or closed before the next one is shown.
    box->Answer(false);

    // One button: the close confirmation's neighbour, a notice with a long content.
    model::MessageBoxRequest notice;
    notice.title_key = "STRING_ERROR_NOTICE";
    notice.content_key = "STRING_ERROR_INVALID_DISKSPACE";
    notice.confirm_key = "STRING_CONFIRM";
    MsgBox* one = MsgBox::Show(owner_.get(), notice);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->SaveImage((out / ("msgbox_one_" + std::string(code) + ".png")).string()));
    one->Answer(false);

    model::OptionsBoxRequest options;
    options.prompt_key = "STRING_SHUT_OPTION_NOTICE";
    options.option_keys = {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"};
    options.button_key = "STRING_CONFIRM";
    OptionsBox* choice = OptionsBox::Show(owner_.get(), options);
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->SaveImage((out / ("optionsbox_" + std::string(code) + ".png")).string()));
    choice->Close(0);

    SetupPathForm::Setup setup;
    setup.game_folder = "/home/player/Games/A rather long folder name/Saltmarch Game";
    setup.launcher_folder = "/opt/launcher";
    setup.default_game_folder = "/opt/launcher/Saltmarch Game";
    SetupPathForm* form = SetupPathForm::Show(owner_.get(), setup, nullptr);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->SaveImage((out / ("setup_" + std::string(code) + ".png")).string()));
    form->Close(0);

    frontend::PreDownloadOffer offer;
    // 12 GiB plus 345 MiB, with 987 GiB free: both are multi-digit figures, wider than the ones
    // the offer tests use.
    offer.sizeBytes = 12ULL * 1024 * 1024 * 1024 + 345ULL * 1024 * 1024;
    offer.freeBytes = 987ULL * 1024 * 1024 * 1024;
    // A null callback, since nothing needs the answer here.
    PreDlcForm* predlc = PreDlcForm::Show(owner_.get(), offer, nullptr);
    ASSERT_NE(predlc, nullptr);
    EXPECT_TRUE(predlc->SaveImage((out / ("predlc_" + std::string(code) + ".png")).string()));
    predlc->Close(0);

    // The widest figures the card shows.
    PreDlcPopupForm* card = PreDlcPopupForm::Show(owner_.get(), owner_->ScreenRect(),
                                                  {"(999.99G/999.99G)", "99:59:59", "999.99KB/S"});
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->SaveImage((out / ("predlc_popup_" + std::string(code) + ".png")).string()));
    card->Close(0);
    // Torn down at the end of each language so the next Start builds its windows again.
    TearDown();
  }
}

}  // namespace
}  // namespace ui
