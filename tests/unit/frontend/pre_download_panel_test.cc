// The pre-download panel model as a table of runs: what the panel shows, what its button does and
// what the game is told after the flow's notices, the engine's pause notices and its figures.
#include "frontend/pre_download_panel.h"

#include <array>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "model/model_fixture.h"

namespace frontend {
namespace {

using N = model::PreDownloadNotice;
using model::GameQuery;

struct Paused {
  bool paused;
};
struct Bytes {
  int64_t total, done;
};
struct Speed {
  int64_t seconds, bytesPerSecond;
};
using Step = std::variant<N, Paused, Bytes, Speed>;

struct Expected {
  PreDownloadPage page;
  bool held;
  std::string_view title;
  int status;
  int64_t sizeTotal, sizeDone;
  int64_t speedSeconds, speedBytes;
  PanelClick click;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  bool busy;
  Expected expected;
};

TEST(PreDownloadPanelTest, NoticesPausesAndFiguresMakeThePanelAndTheGamesAnswers) {
  using P = PreDownloadPage;
  using C = PanelClick;
  const std::array<Case, 12> cases = {{
      {"nothing offered",
       {},
       false,
       {P::kNone, false, "STRING_CHECK_ASSET", 0, 0, 0, 0, 0, C::kStart}},
      {"offered",
       {N::kAvailable},
       false,
       {P::kOffer, false, "STRING_CHECK_ASSET", 1, 0, 0, 0, 0, C::kOfferThenStart}},
      {"offered while the game flow is busy",
       {N::kAvailable},
       true,
       {P::kOffer, true, "STRING_PREDLC_PAUSE", 1, 0, 0, 0, 0, C::kOccupied}},
      {"checking",
       {N::kChecking},
       false,
       {P::kProgress, false, "STRING_CHECK_ASSET", 3, 0, 0, 0, 0, C::kStart}},
      {"downloading with figures",
       {N::kChecking, N::kDownloading, Bytes{1000, 250}, Speed{30, 512}},
       false,
       {P::kProgress, false, "STRING_PREDLC_DOWNLOAD", 3, 1000, 250, 30, 512, C::kTogglePause}},
      {"figures before the files are queued are not the panel's",
       {N::kChecking, Bytes{1000, 250}, Speed{30, 512}},
       false,
       {P::kProgress, false, "STRING_CHECK_ASSET", 3, 0, 0, 0, 0, C::kStart}},
      {"paused",
       {N::kDownloading, Bytes{1000, 250}, Speed{30, 512}, Paused{true}},
       false,
       {P::kProgress, true, "STRING_PREDLC_PAUSE", 2, 1000, 250, 0, 0, C::kTogglePause}},
      {"paused and gone on",
       {N::kDownloading, Speed{30, 512}, Paused{true}, Paused{false}},
       false,
       {P::kProgress, false, "STRING_PREDLC_DOWNLOAD", 3, 0, 0, 30, 512, C::kTogglePause}},
      {"the game flow holds the engine",
       {N::kDownloading, Bytes{1000, 250}, Speed{30, 512}},
       true,
       {P::kProgress, true, "STRING_PREDLC_PAUSE", 2, 1000, 250, 0, 0, C::kOccupied}},
      // The check's cancel ends the engine's pause without a notice: the stopped pre-download
      // keeps its figures, and queued anew it runs, unpaused.
      {"paused, then stopped by a check",
       {N::kDownloading, Bytes{1000, 250}, Paused{true}, N::kStoppedByCheck},
       false,
       {P::kProgress, true, "STRING_PREDLC_PAUSE", 2, 1000, 250, 0, 0, C::kStart}},
      {"paused, stopped by a check and queued anew",
       {N::kDownloading, Paused{true}, N::kStoppedByCheck, N::kChecking, N::kDownloading,
        Bytes{1000, 400}, Speed{20, 256}},
       false,
       {P::kProgress, false, "STRING_PREDLC_DOWNLOAD", 3, 1000, 400, 20, 256, C::kTogglePause}},
      {"complete",
       {N::kDownloading, Bytes{1000, 1000}, N::kComplete},
       false,
       {P::kFinished, false, "STRING_CHECK_ASSET", 4, 0, 0, 0, 0, C::kStart}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreDownloadPanel panel;
    for (const Step& step : c.steps) {
      if (const N* notice = std::get_if<N>(&step)) panel.OnNotice(*notice);
      if (const Paused* p = std::get_if<Paused>(&step)) panel.OnEnginePaused(p->paused);
      if (const Bytes* b = std::get_if<Bytes>(&step)) panel.OnBytes(b->total, b->done);
      if (const Speed* s = std::get_if<Speed>(&step)) panel.OnSpeed(s->seconds, s->bytesPerSecond);
    }
    const Expected& e = c.expected;
    const PreDownloadPanelView view = panel.View(c.busy);
    EXPECT_EQ(view.page, e.page);
    EXPECT_EQ(view.held, e.held);
    EXPECT_EQ(view.titleKey, e.title);
    const GameReply status = panel.Answer(GameQuery::kPreDownloadStatus, c.busy);
    EXPECT_EQ(status.query, GameQuery::kPreDownloadStatus);
    EXPECT_EQ(status.second, e.status);
    const GameReply size = panel.Answer(GameQuery::kPreDownloadSize, c.busy);
    EXPECT_EQ(size.query, GameQuery::kPreDownloadSize);
    EXPECT_EQ(size.first, e.sizeTotal);
    EXPECT_EQ(size.second, e.sizeDone);
    const GameReply speed = panel.Answer(GameQuery::kPreDownloadSpeed, c.busy);
    EXPECT_EQ(speed.query, GameQuery::kPreDownloadSpeed);
    EXPECT_EQ(speed.first, e.speedSeconds);
    EXPECT_EQ(speed.second, e.speedBytes);
    EXPECT_EQ(panel.Click(c.busy, false), e.click);
  }
}

TEST(PreDownloadPanelTest, TheEnginesFiguresAreThePreDownloadsOnlyWhileItsFilesAreQueued) {
  PreDownloadPanel panel;
  EXPECT_FALSE(panel.OnBytes(10, 5));
  panel.OnNotice(N::kDownloading);
  EXPECT_TRUE(panel.OnBytes(10, 5));
  // Impossible figures are taken (the flow's page must not show them) but not kept.
  EXPECT_TRUE(panel.OnBytes(10, 11));
  EXPECT_TRUE(panel.OnBytes(-1, 0));
  EXPECT_EQ(panel.View(false).done, 5u);
  EXPECT_TRUE(panel.OnSpeed(-3, -7));
  EXPECT_EQ(panel.View(false).secondsLeft, 0);
  EXPECT_EQ(panel.View(false).bytesPerSecond, 0);
  panel.OnNotice(N::kComplete);
  EXPECT_FALSE(panel.OnSpeed(1, 1));
  // An unfinished pre-download is continued without the offer.
  panel.OnNotice(N::kAvailable);
  EXPECT_EQ(panel.Click(false, true), PanelClick::kStart);
}

// With the model: the worker's phase tells whose figures come before the notice does, and a pause
// while the pre-download's files are queued is the player's, kept for the next update check.
class PreDownloadPanelModelTest : public model::ModelTest {};

TEST_F(PreDownloadPanelModelTest, TheWorkersPhaseOwnsTheFiguresAndThePlayersPause) {
  PreDownloadPanel panel(model_.get());
  EXPECT_FALSE(panel.OnBytes(100, 10));
  model_->preDownload().SetPhase(5);
  EXPECT_TRUE(panel.OnBytes(100, 10)) << "the totals may come before the notice";
  panel.OnNotice(N::kDownloading);
  EXPECT_EQ(panel.View(false).total, 100u);
  panel.OnEnginePaused(true);
  EXPECT_TRUE(model_->preDownload().pausedByUser());
  panel.OnEnginePaused(false);
  EXPECT_FALSE(model_->preDownload().pausedByUser());
  // The game flow's own download: its pause is not the pre-download's.
  model_->preDownload().SetPhase(0);
  panel.OnNotice(N::kNone);
  panel.OnEnginePaused(true);
  EXPECT_FALSE(model_->preDownload().pausedByUser());
  EXPECT_TRUE(panel.EnginePaused());
}

}  // namespace
}  // namespace frontend
