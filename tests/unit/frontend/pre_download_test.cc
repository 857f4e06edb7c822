// The pre-download's front-end rules as tables: the status notice, the pause key, the game's
// status answer and how a run the player started ends.
#include "frontend/pre_download.h"

#include <array>

#include <gtest/gtest.h>

#include "model/state.h"

namespace frontend {
namespace {

using S = PreDownloadStatus;

// Each notice maps to exactly one status; only kStoppedByCheck is renamed, to kPausedByCheck, the
// rest keep their names.
TEST(PreDownloadRulesTest, NoticesSelectThePanelsPage) {
  using N = model::PreDownloadNotice;
  struct Case {
    N notice;
    S expected;
  };
  const std::array<Case, 6> cases = {{
      {N::kStoppedByCheck, S::kPausedByCheck},
      {N::kNone, S::kNone},
      {N::kAvailable, S::kAvailable},
      {N::kChecking, S::kChecking},
      {N::kDownloading, S::kDownloading},
      {N::kComplete, S::kComplete},
  }};
  // The notice is cast to int for the failure message, since the enum has no printer here.
  for (const Case& c : cases)
    EXPECT_EQ(StatusOfNotice(c.notice), c.expected) << static_cast<int>(c.notice);
}

// Each PauseFacts is given positionally as a state, a number and a flag; the game's download state
// wins whatever the other two, and in the enter-game state 5 toggles the pre-download, 0 with the
// flag set restarts it, while 3, or 0 without the flag, does nothing.
TEST(PreDownloadRulesTest, ThePauseKeyActsOnWhatDownloads) {
  struct Case {
    const char* name;
    PauseFacts facts;
    PauseAction expected;
  };
  const std::array<Case, 8> cases = {{
      {"the game downloads", {model::kDownloadFilesState, 0, false}, PauseAction::kToggleDownload},
      {"the game downloads while a pre-download waits paused",
       {model::kDownloadFilesState, 0, true},
       PauseAction::kToggleDownload},
      {"the pre-download downloads",
       {model::kEnterGameState, 5, false},
       PauseAction::kTogglePreDownload},
      {"the paused pre-download downloads",
       {model::kEnterGameState, 5, true},
       PauseAction::kTogglePreDownload},
      {"a paused pre-download was stopped by a check",
       {model::kEnterGameState, 0, true},
       PauseAction::kRestartPreDownload},
      {"... and the game flow is busy",
       {model::kApplyUpdateState, 0, true},
       PauseAction::kOccupied},
      {"the pre-download is still asking", {model::kEnterGameState, 3, false}, PauseAction::kNone},
      {"nothing downloads", {model::kEnterGameState, 0, false}, PauseAction::kNone},
  }};
  // Under kApplyUpdateState the restart row turns into kOccupied, so the state is checked before
  // the restart is offered.
  for (const Case& c : cases) EXPECT_EQ(DecidePauseKey(c.facts), c.expected) << c.name;
}

// Indexed by state id: the downloads are occupied at 1, 2, 3, 5 and 6 only; 0, 4, 7, 8 and 9 leave
// them free, and kNoState never occupies them.
TEST(PreDownloadRulesTest, TheGameFlowOccupiesTheDownloadsInItsWorkingSteps) {
  const std::array<bool, 10> occupied = {false, true, true,  true,  false,
                                         true,  true, false, false, false};
  for (int id = 0; id < 10; ++id)
    EXPECT_EQ(GameFlowOccupiesDownloads(id), occupied[static_cast<size_t>(id)]) << id;
  EXPECT_FALSE(GameFlowOccupiesDownloads(model::kNoState));
}

// The number the game hears: 0 for nothing or unknown, 1 available, 3 checking or running, 2 for a
// download that is paused or under a busy game flow, or paused by a check, 4 complete.
TEST(PreDownloadRulesTest, TheGameHearsThePanelsStatus) {
  struct Case {
    S page;
    bool paused, busy;
    int expected;
  };
  const std::array<Case, 9> cases = {{
      {S::kNone, false, false, 0},
      {S::kAvailable, false, false, 1},
      {S::kChecking, false, false, 3},
      {S::kDownloading, false, false, 3},
      {S::kDownloading, true, false, 2},
      {S::kDownloading, false, true, 2},
      {S::kPausedByCheck, false, false, 2},
      {S::kComplete, false, false, 4},
      {S::kUnknown, false, false, 0},
  }};
  for (const Case& c : cases)
    EXPECT_EQ(PreDownloadGameStatus(c.page, c.paused, c.busy), c.expected)
        << static_cast<int>(c.page) << " paused " << c.paused << " busy " << c.busy;
}

TEST(PreDownloadRulesTest, ARunEndsCompleteFailedOrNotOffered) {
  struct Case {
    const char* name;
    PreDownloadRunFacts facts;
    bool ended, complete;
    int32_t code;
    const char* message;
  };
  // Builds the facts in order: whether the player started the run, the last status, whether the
  // slot holds an error, and the error's code, text and detail.
  auto run = [](bool started, S last, bool slot, int32_t code, const char* text,
                const char* detail) {
    PreDownloadRunFacts f;
    f.started = started;
    f.last = last;
    f.slotHolds = slot;
    f.errorCode = code;
    f.errorText = text;
    f.errorDetail = detail;
    return f;
  };
  // An unstarted run never ends; a started one ends on kComplete or kNone, and on kNone the
  // message is fixed when the slot is empty, a sentence for the refusal key, and otherwise the
  // text with the detail in parentheses, keeping the code.
  const std::array<Case, 8> cases = {{
      {"a background check's verdict before the run", run(false, S::kNone, false, 0, "", ""), false,
       false, 0, ""},
      {"checking", run(true, S::kChecking, false, 0, "", ""), false, false, 0, ""},
      {"paused by an update check", run(true, S::kPausedByCheck, false, 0, "", ""), false, false, 0,
       ""},
      {"complete", run(true, S::kComplete, false, 0, "", ""), true, true, 0, ""},
      {"no address anywhere (a silent end)", run(true, S::kNone, false, 0, "", ""), true, false, 0,
       "no pre-download of a newer game version is offered"},
      {"a version refusal shows its text",
       run(true, S::kNone, true, 0, "STRING_ERROR_DLC_LAST", ""), true, false, 0,
       "The pre-download is not newer than the installed game."},
      {"a transfer failure keeps its code and address",
       run(true, S::kNone, true, -3, "HTTP 404", "https://m/a.bin"), true, false, -3,
       "HTTP 404 (https://m/a.bin)"},
      {"an available offer is not an end", run(true, S::kAvailable, false, 0, "", ""), false, false,
       0, ""},
  }};
  // SCOPED_TRACE tags all four checks of a row with its name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreDownloadEnding ending = DescribePreDownloadRun(c.facts);
    EXPECT_EQ(ending.ended, c.ended);
    EXPECT_EQ(ending.complete, c.complete);
    EXPECT_EQ(ending.code, c.code);
    EXPECT_EQ(ending.message, c.message);
  }
}

}  // namespace
}  // namespace frontend
