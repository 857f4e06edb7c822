// The console's questions: shown with the texts of the launcher's language (English where the
// language file lacks a key), answered by --retries, --yes or, with nobody at a terminal,
// cancelled; never a raw language key.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.h"

#include "console/console_front_end.h"
#include "model/model_fixture.h"
#include "resources/language_file.h"

namespace console {
namespace {

// Flushes first so buffered output reaches the file, rewinds, and reads every byte to EOF; the
// file stays open for the caller to close.
std::string ReadAll(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) text += static_cast<char>(ch);
  return text;
}

// A retry-purpose box with a two-line detail; the console prints each detail line indented by four
// spaces under the title and content.
model::MessageBoxRequest ErrorDialog() {
  model::MessageBoxRequest box;
  box.purpose = model::BoxPurpose::kRetry;
  box.title_key = "STRING_ERROR_NOTICE";
  box.content_key = "STRING_ERROR_UPDATE";
  box.detail = "-2\nRequest Failed:500(get/urls)";
  box.cancel_key = "STRING_CANCEL";
  box.confirm_key = "STRING_ERROR_RETRY";
  return box;
}

// A box of the default purpose, so --yes may confirm it; the replacements are listed {p2} first,
// yet each lands where the language text puts its placeholder.
model::MessageBoxRequest DiskQuestion() {
  model::MessageBoxRequest box;
  box.title_key = "STRING_ERROR_NOTICE";
  box.content_key = "STRING_ERROR_NEED_DISKSPACE_R";
  box.content_replacements = {{"{p2}", " 4.00G"}, {"{p1}", "/games"}};
  box.cancel_key = "STRING_CANCEL";
  box.confirm_key = "STRING_DOWNLOAD_CONTINUE";
  return box;
}

// answers are the on_result values in call order; shown is a piece that must appear somewhere in
// the output, not the whole of it.
struct BoxCase {
  const char* name;
  bool yes;
  int retries;
  std::vector<model::MessageBoxRequest> boxes;
  std::vector<bool> answers;
  const char* shown;
};

using ConsoleBoxesTest = model::ModelTest;

TEST_F(ConsoleBoxesTest, AnsweredByTheConsolesOptions) {
  // Retry boxes follow --retries, not --yes: with retries 1 the first error dialog is confirmed
  // and the second cancelled, and with retries 0 even --yes cancels it. A question is confirmed by
  // --yes; without it, and with no terminal, it is cancelled.
  const std::array<BoxCase, 4> kCases = {{
      {"the error dialog is retried --retries times, then cancelled",
       true,
       1,
       {ErrorDialog(), ErrorDialog()},
       {true, false},
       "NOTICE: The update failed.\n    -2\n    Request Failed:500(get/urls)\n"
       "  answer: RETRY (--retries)\n"
       "NOTICE: The update failed.\n    -2\n    Request Failed:500(get/urls)\n"
       "  answer: CANCEL\n"},
      {"--yes confirms a question",
       true,
       0,
       {DiskQuestion()},
       {true},
       "NOTICE: You do not have  4.00G of available space on disk(s) /games. Insufficient space "
       "may cause the game to not work properly. Continue downloading?\n"
       "  answer: CONTINUE (--yes)\n"},
      {"without a terminal a question is cancelled",
       false,
       0,
       {DiskQuestion()},
       {false},
       "Continue downloading?\n  answer: CANCEL (no terminal to ask)\n"},
      {"--yes does not retry a failed flow",
       true,
       0,
       {ErrorDialog()},
       {false},
       "  answer: CANCEL\n"},
  }};
  for (const BoxCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Temporary files take the place of stdout and stderr; nothing may reach the error stream.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ConsoleOptions options;
    options.assumeYes = c.yes;
    options.retries = c.retries;
    options.watch = true;
    std::vector<bool> answers;
    {
      ConsoleFrontEnd front_end(
          *model_, options, [] {}, out, err, /*interactive=*/false,
          /*out_is_terminal=*/false);
      front_end.Show();
      // Each box is a copy, so c.boxes stays untouched; the callback records into answers, which
      // outlives the front end.
      for (model::MessageBoxRequest box : c.boxes) {
        box.on_result = [&answers](bool confirmed) { answers.push_back(confirmed); };
        model_->ShowMessageBox(std::move(box));
      }
      RunUi();
      front_end.Close(0);
    }
    // The front end is closed and destroyed before both queues are drained again, and only then
    // are the answers compared.
    RunWorker();
    RunUi();
    EXPECT_EQ(answers, c.answers);
    std::string shown = ReadAll(out);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    // No raw language key may reach the output.
    EXPECT_EQ(shown.find("STRING_"), std::string::npos) << shown;
    EXPECT_EQ(ReadAll(err), "");
    std::fclose(out);
    std::fclose(err);
  }
}

// The box of a failed update, shown by the console in the language it was started with.
TEST_F(ConsoleBoxesTest, BoxesInTheLaunchersLanguage) {
  struct Case {
    const char* code;
    const char* removed_key;  // taken out of the file: shown in English instead
  };
  const std::array<Case, 4> kCases = {{
      {"en", nullptr},
      {"ja", nullptr},
      {"de", nullptr},
      {"fr", "STRING_ERROR_UPDATE"},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    std::string file;
    ASSERT_TRUE(base::ReadWholeFile(
        std::string(LAUNCHER_SOURCE_DIR) + "/assets/resources/lang/" + c.code + ".ini", &file));
    resources::LanguageFileTexts expected = resources::ParseLanguageFile(file);
    // The key is dropped by rewriting the parsed pairs as key=value lines, and the English text is
    // what must be shown in its place.
    if (c.removed_key) {
      std::string kept;
      for (const auto& [key, value] : expected) {
        if (key != c.removed_key) kept += key + "=" + value + "\n";
      }
      file = kept;
      expected[c.removed_key] = "The update failed.";
    }
    // texts_ belongs to the fixture; loading the file here makes this language the one the console
    // shows.
    texts_.LoadText(file);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ConsoleOptions options;
    options.watch = true;
    {
      ConsoleFrontEnd front_end(
          *model_, options, [] {}, out, err, /*interactive=*/false,
          /*out_is_terminal=*/false);
      front_end.Show();
      // With default options nobody can answer, so the box is cancelled and this language's cancel
      // text is shown.
      model_->ShowMessageBox(ErrorDialog());
      RunUi();
      front_end.Close(0);
    }
    RunWorker();
    RunUi();
    std::string shown = ReadAll(out);
    // The title and the content are joined by ": " on one line.
    EXPECT_NE(shown.find(expected.at("STRING_ERROR_NOTICE") + ": " +
                         expected.at("STRING_ERROR_UPDATE") + "\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("  answer: " + expected.at("STRING_CANCEL") + "\n"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("STRING_"), std::string::npos) << shown;
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
}  // namespace console
