// The release lookup on its own (each answer of the scripted engine -> the reply and the request
// on the wire), the kept gate answer, what its outcomes become in the two background readers
// (the trace line of the idle check and of the pre-download), and the pre-download's map and
// patch list asked of the pre-download addresses even when the idle check moved the shared
// resource list meanwhile.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/json.h"
#include "fake_flow_context.h"
#include "flow/flow_state.h"
#include "flow/release_lookup.h"
#include "model/model_fixture.h"
#include "version/file_utils.h"

namespace flow {
namespace {

constexpr char kV1[] = "10077_1_0";
constexpr char kV2[] = "10077_1_1";
constexpr char kPreAnswer[] = R"({"info": "{\"JAPAN_pc_addr\": [\"https://pre/\", 7]}"})";
constexpr char kGateBoth[] =
    R"({"DlcAddr": "https://m/", "Others": "{\"PreDlcAddr\": \"https://pre/\"}"})";

class ReleaseLookupTest : public model::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    model_->Startup();
    model_->flags().SetFlowStarted(true);
    ctx_ = std::make_unique<FakeFlowContext>(*model_);
    RegisterFlow(*ctx_);
    model_->gate().SetPatchOption(2);
  }
  void TearDown() override {
    model_->SetState(nullptr, "test ends");
    model_->StopPreDownload(true, "test ends");
    ctx_.reset();
    ModelTest::TearDown();
  }

  FakeEngine& engine() { return ctx_->engine; }

  // A map of one file with `content`, as the mirrors serve it.
  std::string MapText(const std::string& content, const std::string& version) {
    std::string path = Path("md5.tmp");
    base::WriteFileAtomically(path, content);
    version::FileDigest digest;
    EXPECT_TRUE(version::FileMd5(path, &digest));
    version::VersionMap map;
    map["data/a.bin"] = {digest.md5, static_cast<int32_t>(content.size())};
    return base::ToStyledJson(version::VersionMapToFlatJson(map, version));
  }

  // The game folder holds release kV1 (one file) and its map.
  void Install() {
    std::string game = model_->GameFolder();
    version::CreateParentFolders(base::JoinPath(game, "data/a.bin"));
    base::WriteFileAtomically(base::JoinPath(game, "data/a.bin"), "alpha one");
    base::WriteFileAtomically(base::JoinPath(game, "version_map.txt"), MapText("alpha one", kV1));
    model_->LoadGameVersion();
  }

  std::string GatePath() {
    return BuildGatePath(model_->config().server().gateKey, model_->versions().localGameVersion(),
                         "PC1", model_->config().server().qaGate);
  }
  std::string PatchListPath() { return std::string("patchs/") + kV1 + "/patch_list.txt"; }

  bool Traced(const std::string& prefix) const {
    return std::any_of(ctx_->trace.begin(), ctx_->trace.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }

  std::unique_ptr<FakeFlowContext> ctx_;
};

// ---- Each step and each answer -> the reply ---------------------------------------------------

enum class Step { kPreDownload, kGate, kMap, kPatchList };

// One line that says what a reply holds: its outcome and code, the transport's text and the
// request when it failed, then what the step read.
std::string Summary(const LookupReply& reply, const std::string& read) {
  std::string line = reply.answered() ? "answered" : reply.failed() ? "failed" : "unreadable";
  line += " " + std::to_string(reply.code);
  if (reply.failed()) line += " " + reply.error + " @" + reply.url;
  if (!read.empty()) line += " | " + read;
  return line;
}

TEST_F(ReleaseLookupTest, EachAnswerGivesItsReply) {
  struct Case {
    const char* name;
    Step step;
    const char* body;  // nullptr: the server does not answer
    bool no_mirrors;
    std::string request;  // what went on the wire
    std::string summary;
  };
  Install();
  const std::string patch_list = MapText("patch bytes", "");
  const std::string release_map = MapText("alpha two", kV2);
  const std::string pre = "gate:" + BuildPreDownloadPath("PC1");
  const std::string gate = "gate:" + GatePath();
  const std::string map = "resource:version_map.txt";
  const std::string patches = "resource:" + PatchListPath();
  const std::array<Case, 15> cases = {{
      {"pre_download with addresses", Step::kPreDownload, kPreAnswer, false, pre,
       "answered 0 | https://pre/"},
      {"pre_download without addresses", Step::kPreDownload, "{}", false, pre, "answered 0"},
      {"pre_download not JSON", Step::kPreDownload, "<html>", false, pre, "answered 0"},
      {"pre_download unreachable", Step::kPreDownload, nullptr, false, pre,
       "failed -2 Couldn't connect to server @pre_download?channel=JAPAN&udid=PC1/"},
      {"gate with both lists", Step::kGate, kGateBoth, false, gate,
       "answered 0 | game https://m/ pre https://pre/"},
      {"gate without DlcAddr", Step::kGate, R"({"Others": "{}"})", false, gate,
       "answered 0 | Get DlcAddr failed"},
      {"gate with an empty DlcAddr", Step::kGate, R"({"DlcAddr": []})", false, gate,
       "answered 0 | Get DlcAddr failed"},
      {"gate not JSON", Step::kGate, "{oops", false, gate, "unreadable 0 | parser"},
      {"gate unreachable", Step::kGate, nullptr, false, gate,
       "failed -2 Couldn't connect to server @" + GatePath() + "/"},
      {"gate without mirrors", Step::kGate, kGateBoth, true, gate,
       "failed -1 DownloadMemory URL is empty @" + GatePath() + "/"},
      {"map", Step::kMap, release_map.c_str(), false, map, "answered 0 | 10077_1_1 1"},
      {"map not JSON", Step::kMap, "{oops", false, map, "unreadable 0 | parser"},
      {"map unreachable", Step::kMap, nullptr, false, map,
       "failed -2 Couldn't connect to server @version_map.txt/"},
      {"patch list", Step::kPatchList, patch_list.c_str(), false, patches,
       "answered 0 | 1 patches"},
      {"patch list unreachable: whole files", Step::kPatchList, nullptr, false, patches,
       "failed -2 Couldn't connect to server @patchs/10077_1_0/patch_list.txt/ | 0 patches"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine().answers.clear();
    engine().requests.clear();
    engine().no_mirrors = c.no_mirrors;
    const std::vector<std::string> paths = {BuildPreDownloadPath("PC1"), GatePath(),
                                            "version_map.txt", PatchListPath()};
    if (c.body) engine().answers[paths[static_cast<int>(c.step)]] = {0, c.body};
    ReleaseLookup lookup(*ctx_, 1, kEnterGameState);
    std::string summary;
    switch (c.step) {
      case Step::kPreDownload: {
        PreDownloadReply reply = lookup.AskPreDownload();
        std::string read;
        for (const auto& a : reply.addresses) read += (read.empty() ? "" : " ") + a;
        summary = Summary(reply, read);
        break;
      }
      case Step::kGate: {
        GateReply reply = lookup.AskGate();
        std::string why;
        std::string read;
        if (reply.HasGameAddresses(&why))
          read = "game " + reply.answer.dlc.front() + " pre " + reply.answer.pre_download.front();
        else if (!reply.failed())
          read = reply.answered() ? why : "parser";
        EXPECT_FALSE(reply.from_kept);
        if (!reply.answered() && !reply.failed()) {
          EXPECT_EQ(why, reply.error) << "the parser's own text";
          EXPECT_FALSE(why.empty());
        }
        summary = Summary(reply, read);
        break;
      }
      case Step::kMap: {
        MapReply reply = lookup.FetchMap();
        std::string read =
            reply.answered()
                ? reply.map.version + " " + std::to_string(reply.map.files.count("data/a.bin"))
                : (reply.failed() ? "" : "parser");
        if (!reply.answered() && !reply.failed()) {
          EXPECT_FALSE(reply.error.empty());
        }
        summary = Summary(reply, read);
        break;
      }
      case Step::kPatchList: {
        PatchListReply reply = lookup.FetchPatchList();
        summary = Summary(reply, std::to_string(reply.patches.size()) + " patches");
        break;
      }
    }
    EXPECT_EQ(summary, c.summary);
    EXPECT_EQ(engine().requests, std::vector<std::string>{c.request});
  }
}

// Mirrors given to the map and patch-list steps become the resource list before the request;
// without, the list stays as the gate step left it.
TEST_F(ReleaseLookupTest, MapAndPatchListAskTheMirrorsTheyAreGiven) {
  Install();
  engine().answers["https://pre/version_map.txt"] = {0, MapText("alpha two", kV2)};
  engine().answers["https://m/version_map.txt"] = {0, MapText("alpha one", kV1)};
  engine().SetResourceUrls({"https://m/"});
  ReleaseLookup lookup(*ctx_, 1, kPreDownloadState);
  EXPECT_EQ(lookup.FetchMap().map.version, kV1);
  const std::vector<std::string> pre = {"https://pre/"};
  EXPECT_EQ(lookup.FetchMap(&pre).map.version, kV2);
  EXPECT_EQ(engine().resource_urls, pre);
}

// ---- The kept gate answer ----------------------------------------------------------------------

TEST_F(ReleaseLookupTest, KeptGateAnswerStandsInOnceForTheSameFreshQuestion) {
  struct Case {
    const char* name;
    KeptGate use;
    bool same_question;
    uint32_t age_ms;
    bool from_kept;  // the reply came from the kept answer, nothing on the wire
    bool still_kept;
  };
  const std::array<Case, 6> cases = {{
      {"taken when fresh", KeptGate::kTake, true, 0, true, false},
      {"taken at the limit", KeptGate::kTake, true, kKeptGateAnswerMs, true, false},
      {"too old: asked again, dropped", KeptGate::kTake, true, kKeptGateAnswerMs + 1, false, false},
      {"another question: asked, dropped", KeptGate::kTake, false, 0, false, false},
      {"the launcher flow drops it and asks", KeptGate::kDrop, true, 0, false, false},
      {"the background checks leave it", KeptGate::kLeave, true, 0, false, true},
  }};
  Install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine().requests.clear();
    ReleaseLookup lookup(*ctx_, 1, kPrepareState);
    GateReply launcher_answer;
    launcher_answer.body = R"({"DlcAddr": "https://kept/"})";
    ctx_->now = 1000;
    lookup.KeepGateAnswer(launcher_answer);
    if (!c.same_question) model_->config().editServer().qaGate = true;
    engine().answers[GatePath()] = {0, R"({"DlcAddr": "https://fresh/"})"};
    ctx_->now = 1000 + c.age_ms;
    GateReply reply = lookup.AskGate(c.use);
    model_->config().editServer().qaGate = false;
    EXPECT_EQ(reply.from_kept, c.from_kept);
    ASSERT_TRUE(reply.answered());
    ASSERT_EQ(reply.answer.dlc.size(), 1u);
    EXPECT_EQ(reply.answer.dlc[0], c.from_kept ? "https://kept/" : "https://fresh/");
    EXPECT_EQ(engine().requests.size(), c.from_kept ? 0u : 1u);
    EXPECT_EQ(ctx_->Memory().gateAnswer.kept, c.still_kept);
    ctx_->Memory().gateAnswer = {};
    engine().answers.clear();
  }
}

// ---- Gate outcomes in the two background readers ---------------------------------------------

// The idle check ends quietly (or goes on to the game map); the pre-download ends with its own
// error text, quietly without "PreDlcAddr", or goes on to the map.
TEST_F(ReleaseLookupTest, GateOutcomesGiveTheirTraceLinesInTheBackgroundReaders) {
  struct Case {
    const char* name;
    const char* gate;  // nullptr: unreachable
    const char* idle_line;
    const char* pre_download_line;
  };
  const std::array<Case, 5> cases = {{
      {"unreachable", nullptr, "gate answer -> idle (request failed)",
       "ask the gate -> failed (PreDlc Request:7 Failed:Couldn't connect to server)"},
      {"not JSON", "{oops", "gate answer -> idle (gate answer unusable: ",
       "ask the gate -> failed (PreDlc parse gate dlcAddr Failed:"},
      {"no game addresses", R"({"Others": "{\"PreDlcAddr\": \"https://pre/\"}"})",
       "gate answer -> idle (gate answer unusable: Get DlcAddr failed)",
       "ask the gate -> failed (PreDlc parse gate dlcAddr Failed:Get DlcAddr failed)"},
      {"no pre-download addresses", R"({"DlcAddr": "https://m/"})",
       "gate answer -> remote game map (gate answered)", "ask the gate -> failed (silent end)"},
      {"both lists", kGateBoth, "gate answer -> remote game map (gate answered)",
       "ask the gate -> fetch map (gate answer has pre-download addresses)"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install();
    engine().answers[BuildPreDownloadPath("PC1")] = {0, "{}"};
    if (c.gate) engine().answers[GatePath()] = {0, c.gate};

    model_->SetState(MakeEnterGameState(*ctx_), "test");
    model_->TickStates();
    EXPECT_TRUE(Traced(std::string("flow: EnterGameState check ") + c.idle_line));

    model_->SetState(nullptr, "the flow rests");
    model_->preDownload().SetRequested(true);
    model_->StartPreDownload();
    RunWorker();
    for (int i = 0; i < 3 && model_->PreDownloadState(); ++i) model_->TickStates();
    EXPECT_TRUE(Traced(std::string("flow: PreDownloadState ") + c.pre_download_line));
  }
}

// ---- The pre-download's own mirrors -------------------------------------------------------------

// The idle check, running between two steps of a pre-download, points the shared resource list
// at the game's addresses; the pre-download's patch list still comes from its own addresses.
TEST_F(ReleaseLookupTest, PreDownloadAsksItsPatchListOfItsOwnAddresses) {
  Install();
  model_->preDownload().SetRequested(true);
  engine().answers[BuildPreDownloadPath("PC1")] = {0, kPreAnswer};
  engine().answers[GatePath()] = {0, R"({"DlcAddr": "https://m/"})"};
  engine().answers["https://m/version_map.txt"] = {0, MapText("alpha one", kV1)};
  engine().answers["https://pre/version_map.txt"] = {0, MapText("alpha two", kV2)};
  engine().answers["https://pre/" + PatchListPath()] = {0, MapText("patch bytes", "")};

  model_->StartPreDownload();
  RunWorker();
  model_->TickStates();  // the pre_download answer
  model_->TickStates();  // the pre-download map
  ASSERT_TRUE(Traced("flow: PreDownloadState fetch map -> fetch patch list"));

  // The idle state's first tick checks, finds the pre-download running and stops; then the
  // pre-download takes its next step in the same worker tick.
  model_->SetState(MakeEnterGameState(*ctx_), "the launcher flow ends");
  model_->TickStates();
  ASSERT_TRUE(
      Traced("flow: EnterGameState check remote game map -> idle (a pre-download is running"));
  EXPECT_TRUE(Traced("flow: PreDownloadState fetch patch list -> download (patch list answered)"));
  EXPECT_EQ(model_->VersionVariable(vars::kPreDownloadPatch).size(), 1u);
  EXPECT_EQ(engine().resource_urls, std::vector<std::string>{"https://pre/"});
}

}  // namespace
}  // namespace flow
