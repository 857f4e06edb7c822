// The flow's states driven against a scripted engine and context: the transition table, answers
// for replaced states, the retry, the disk-space question, gate failures, the patch-suffix probe
// and an empty mirror list. The model is real (sandbox folder), so state switches, version
// variables and the files written are the launcher's own.
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/json.h"
#include "fake_flow_context.h"
#include "flow/flow_state.h"
#include "flow/gate_protocol.h"
#include "model/model_fixture.h"
#include "model/parked_state.h"
#include "version/file_utils.h"

namespace flow {
namespace {

namespace fs = std::filesystem;

// Two release version strings for the game. The cases order them as kV1 (the installed one) below
// kV2, with "10077_1_2" above both, and the pre-download messages (first, last, outdated) depend
// on that order.
constexpr char kV1[] = "10077_1_0";
constexpr char kV2[] = "10077_1_1";

using Files = std::map<std::string, std::string>;  // name -> content
using PreNotice = model::PreDownloadNotice;

// The two releases differ only in data/a.bin, so an update from kRelease1 to kRelease2 changes
// exactly one file. That is why the tests check data/a.bin alone and expect sizes of 9 bytes, the
// length of "alpha two".
const Files kRelease1 = {{"KELP.exe", "game v1"}, {"data/a.bin", "alpha one"}, {"b.txt", "bravo"}};
const Files kRelease2 = {{"KELP.exe", "game v1"}, {"data/a.bin", "alpha two"}, {"b.txt", "bravo"}};

// Each test gets a real model in its own sandbox and a FakeFlowContext over it. Cases inside one
// test reset both through TearDown and SetUp.
class FlowStatesTest : public model::ModelTest {
 protected:
  // Order matters here: the model starts up first, and the context is built only after that
  // because its constructor hooks the model's trace sink. RegisterFlow then needs the context.
  void SetUp() override {
    ModelTest::SetUp();
    model_->Startup();
    model_->flags().SetFlowStarted(true);  // the test starts the states itself
    // Trace lines are recorded only from here on, so everything that Visited and Switches read
    // comes from the states the test starts itself.
    ctx_ = std::make_unique<FakeFlowContext>(*model_);
    RegisterFlow(*ctx_);
    game_ = model_->GameFolder();
    // Whole-file updates by default; tests that need the patch path set option 2 after SetUp.
    model_->gate().SetPatchOption(0);
  }

  // The current state and the pre-download slot are cleared before ctx_ goes, since both were made
  // from *ctx_. The context's destructor then unhooks the trace sink before the sandbox is
  // removed.
  void TearDown() override {
    model_->SetState(nullptr, "test ends");
    model_->StopPreDownload(true, "test ends");
    ctx_.reset();
    ModelTest::TearDown();
  }

  // Writes the content to one scratch file and digests it with the launcher's own FileMd5, so
  // expected digests are spelled exactly as the launcher spells them. Each call overwrites the
  // same md5.tmp.
  std::string Md5Of(const std::string& content) {
    std::string path = Path("md5.tmp");
    base::WriteFileAtomically(path, content);
    version::FileDigest digest;
    EXPECT_TRUE(version::FileMd5(path, &digest));
    return digest.md5;
  }

  // Builds a map in the flat layout, each name with its content's md5 and byte size. For example,
  // {"b.txt", "bravo"} gives an entry of size 5.
  std::string MapText(const Files& files, const std::string& version) {
    version::VersionMap map;
    for (const auto& [name, content] : files)
      map[name] = {Md5Of(content), static_cast<int32_t>(content.size())};
    return base::ToStyledJson(version::VersionMapToFlatJson(map, version));
  }

  // The game folder holds `files` and their map.
  void Install(const Files& files, const std::string& version) {
    // Writes each file under the game folder, creating its parent folders first, then writes the
    // matching version_map.txt.
    for (const auto& [name, content] : files) {
      version::CreateParentFolders(base::JoinPath(game_, name));
      base::WriteFileAtomically(base::JoinPath(game_, name), content);
    }
    base::WriteFileAtomically(base::JoinPath(game_, "version_map.txt"), MapText(files, version));
    // Reloads the installed version from the map just written, so localGameVersion() becomes
    // `version`. GatePath and the probe paths in Serve are derived from it.
    model_->LoadGameVersion();
  }

  // The gate path depends on the installed version and on "PC1", the context's device id. It must
  // be taken after Install, or answers would be stored under the path of an older version.
  std::string GatePath() {
    return BuildGatePath(model_->config().server().gateKey, model_->versions().localGameVersion(),
                         "PC1", false);
  }

  // The mirror serves `files` as release `version`; the gate answers (with the map inside when
  // `map_in_gate`).
  void Serve(const Files& files, const std::string& version, bool map_in_gate = false) {
    // The gate answer carries the game mirror in DlcAddr. With map_in_gate it also carries the
    // whole map in "CDN", and the transition table then expects the flow to go from PrepareState
    // straight to CheckVersionState.
    Json::Value gate;
    gate["DlcAddr"] = "https://mirror/";
    if (map_in_gate) gate["CDN"] = MapText(files, version);
    // Keyed by the bare gate path, so it answers on any base URL.
    engine().answers[GatePath()] = {0, base::ToCompactJson(gate)};
    engine().answers["version_map.txt"] = {0, MapText(files, version)};
    for (const auto& [name, content] : files) engine().served[name] = content;
    // Answers the patch-suffix probe with "found" for the installed version, so a flow that probes
    // before downloading does not fail at the probe.
    engine().probes["patchs/" + model_->versions().localGameVersion() + "/KELP.exe.patch"] = true;
  }

  // The launcher's own gate answer and map (launcher.exe as it is in the sandbox).
  void ServeLauncher(const Files& extra) {
    // The launcher's mirror comes inside "Others", which is a JSON string nested in the gate
    // answer, not an object.
    Json::Value others;
    others["DlcAddr"] = "https://mirror/launcher/";
    Json::Value gate;
    gate["Others"] = base::ToCompactJson(others);
    engine().answers[GatePath()] = {0, base::ToCompactJson(gate)};
    Files files = extra;
    // launcher.exe is written to the sandbox with exactly the content its map entry names, so only
    // the `extra` files differ and need to be fetched.
    files["launcher.exe"] = "launcher";
    base::WriteFileAtomically(Path("launcher.exe"), "launcher");
    // The launcher map is released as "1.0.1"; later tests expect the local launcher version to
    // read "1.0.1" after a successful update and "1.0.0" when it fails.
    engine().answers["launcher_version_map.txt"] = {0, MapText(files, "1.0.1")};
    for (const auto& [name, content] : extra) engine().served[name] = content;
  }

  // Replaces whatever state runs with `state`; "test" is the reason that appears in the trace
  // line.
  void Start(std::unique_ptr<model::State> state) { model_->SetState(std::move(state), "test"); }

  // Ticks the flow as the worker does, finishing transfers and running posted tasks, until it
  // rests in the idle or the error state.
  void Run() {
    // At most 200 rounds. A flow that never settles simply uses them up, and the test's
    // expectations then report where it stopped.
    for (int i = 0; i < 200; ++i) {
      model_->TickStates();
      engine().FinishTransfers();
      ctx_->RunPosted();
      // Runs the model's worker work after the engine's transfers and the context's posted tasks,
      // so a state switch posted in this round is seen when Current() is read.
      RunWorker();
      int id = Current();
      // Stopping only when nothing is still posted keeps a task queued by RunWorker for another
      // round, for instance one that would move the flow on from the idle or error state.
      if ((id == kEnterGameState || id == kExceptionState) && ctx_->posted.empty()) return;
    }
  }

  // Reports kNoState once the current slot has been emptied, as TearDown and some tests do with
  // SetState(nullptr).
  int Current() { return model_->CurrentState() ? model_->CurrentState()->Id() : model::kNoState; }

  // The states the flow went through, from the trace.
  std::vector<std::string> Visited() const {
    std::vector<std::string> path;
    // Switches has already cut each line at " (", so the text after "-> " is the state entered.
    // For example "flow: none -> PrepareState[game] (test)" yields "PrepareState[game]".
    for (const auto& line : ctx_->Switches()) path.push_back(line.substr(line.find("-> ") + 3));
    return path;
  }

  std::string GameFile(const std::string& name) {
    std::string text;
    // The read's result is not checked; the expectations compare the text alone.
    base::ReadWholeFile(base::JoinPath(game_, name), &text);
    return text;
  }

  FakeEngine& engine() { return ctx_->engine; }

  // The last byte notice: total and done.
  std::pair<int64_t, int64_t> LastBytesNotice() const {
    // Walks the notices newest first and returns the first DownloadBytes it meets. {-1, -1} means
    // no byte notice was sent, and it never equals an expected total.
    for (auto it = ctx_->notices.rbegin(); it != ctx_->notices.rend(); ++it)
      if (const auto* bytes = std::get_if<model::event::DownloadBytes>(&*it))
        return {bytes->total, bytes->done};
    return {-1, -1};
  }

  std::unique_ptr<FakeFlowContext> ctx_;
  std::string game_;
};

// ---- The transition table -------------------------------------------------------------------

struct TransitionCase {
  // One row of the transition table; `name` is the SCOPED_TRACE label.
  const char* name;
  // 1 runs the game flow and 0 the launcher flow, as the expected "[game]" or "[launcher]"
  // PrepareState shows.
  int mode;
  // false removes the gate answer, so the gate request fails with -2 as an unreachable server.
  bool gate_ok;
  // Forwarded to Serve; only the game flow reads it.
  bool map_in_gate;
  // false removes both map answers, so whichever flow runs fails to fetch its remote map.
  bool map_ok;
  // Serves the installed release again (or no extra launcher file), so nothing differs and nothing
  // is fetched.
  bool up_to_date;
  // 0 fetches whole files and 2 takes the patch path with its probe.
  int patch_option;
  // false empties `served`, so every queued transfer ends with -3 when finished.
  bool files_ok;
  // false makes the context keep the disk-space callback and report that space is short.
  bool disk_ok;
  // The states entered after the first PrepareState, in order, as Visited reports them.
  std::vector<std::string> path;  // after the starting PrepareState
  // true when the run must end with exactly one dialog whose confirm key is STRING_ERROR_RETRY.
  bool error_box;
};

// Every combination of gate, map, files and disk space runs from PrepareState to its resting
// state. The test checks the path, the dialogs, the disk question and which files changed.
TEST_F(FlowStatesTest, TransitionTable) {
  // Short names in the form the trace prints, so each row's path reads like the trace itself.
  const std::string P = "PrepareState[game]", R = "RequestRemoteState[game]",
                    C = "CheckVersionState[game]", RP = "RequestPatchState[game]",
                    D = "DownloadFilesState[game]", A = "ApplyUpdateState[game]",
                    E = "EnterGameState[game]", X = "ExceptionState[game]";
  const std::string RL = "RequestRemoteState[launcher]", CL = "CheckVersionState[launcher]",
                    DL = "DownloadFilesState[launcher]", AL = "ApplyUpdateState[launcher]";
  // Launcher-flow failures end in EnterGameState without a dialog, while game-flow failures end in
  // ExceptionState with the retry dialog. The short-disk case ends in ExceptionState with the disk
  // question but no box.
  const std::array<TransitionCase, 10> cases = {{
      {"gate fails, game flow", 1, false, false, true, false, 0, true, true, {X}, true},
      {"gate fails, launcher flow", 0, false, false, true, false, 0, true, true, {E}, false},
      {"map in the gate answer, patches on",
       1,
       true,
       true,
       true,
       false,
       2,
       true,
       true,
       {C, RP, D, A, E},
       false},
      {"map fetched, whole files",
       1,
       true,
       false,
       true,
       false,
       0,
       true,
       true,
       {R, C, D, A, E},
       false},
      {"remote map fails, game flow", 1, true, false, false, false, 0, true, true, {R, X}, true},
      {"remote map fails, launcher flow",
       0,
       true,
       false,
       false,
       false,
       0,
       true,
       true,
       {RL, E},
       false},
      {"nothing to fetch", 1, true, false, true, true, 0, true, true, {R, C, E}, false},
      {"a file fails", 1, true, false, true, false, 0, false, true, {R, C, D, X}, true},
      {"disk space short", 1, true, false, true, false, 0, true, false, {R, C, X}, false},
      {"launcher update", 0, true, false, true, false, 0, true, true, {RL, CL, DL, AL, E}, false},
  }};
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sandbox, model and context for each row. gtest already ran SetUp before the body and
    // runs TearDown after it, so the last row is cleaned up by gtest.
    TearDown();
    SetUp();
    // Install comes before serving because GatePath and the probe key use the installed version.
    Install(kRelease1, kV1);
    model_->gate().SetPatchOption(c.patch_option);
    ctx_->enough_disk_space = c.disk_ok;
    // In game mode an up-to-date row serves kRelease1 as kV1, the very release Install put in
    // place.
    if (c.mode == 0)
      ServeLauncher(c.up_to_date ? Files{} : Files{{"notes.txt", "launcher notes"}});
    else
      Serve(c.up_to_date ? kRelease1 : kRelease2, c.up_to_date ? kV1 : kV2, c.map_in_gate);
    // The pieces a row turns off are removed after serving, so the rest of the answers stay as
    // Serve set them.
    if (!c.gate_ok) engine().answers.erase(GatePath());
    if (!c.map_ok) {
      engine().answers.erase("version_map.txt");
      engine().answers.erase("launcher_version_map.txt");
    }
    // With `served` empty, FinishTransfers answers every transfer with -3 and writes nothing.
    if (!c.files_ok) engine().served.clear();

    Start(MakePrepareState(*ctx_, c.mode));
    Run();

    // The starting PrepareState is in the trace too, so it leads the expected path.
    std::vector<std::string> expected = {c.mode ? "PrepareState[game]" : "PrepareState[launcher]"};
    expected.insert(expected.end(), c.path.begin(), c.path.end());
    EXPECT_EQ(Visited(), expected);
    EXPECT_EQ(ctx_->boxes.size(), c.error_box ? 1u : 0u);
    if (c.error_box) {
      EXPECT_EQ(ctx_->boxes[0].confirm_key, "STRING_ERROR_RETRY");
    }
    // The callback is stored only when disk space is reported short, so it is set exactly in the
    // disk-short row.
    EXPECT_EQ(static_cast<bool>(ctx_->disk_question), !c.disk_ok);
    // Only a game run that reached EnterGameState with a newer release may change data/a.bin.
    // Failures, up-to-date runs and launcher runs must all leave "alpha one".
    if (c.path.back() == E && c.mode == 1 && !c.up_to_date) {
      EXPECT_EQ(GameFile("data/a.bin"), "alpha two");
      EXPECT_EQ(model_->versions().localGameVersion(), kV2);
    } else {
      EXPECT_EQ(GameFile("data/a.bin"), "alpha one") << "the installed game changed";
    }
    // The launcher's files land beside launcher.exe in the sandbox (Path), not in the game folder.
    if (c.mode == 0 && !c.up_to_date && c.map_ok && c.gate_ok) {
      std::string notes;
      EXPECT_TRUE(base::ReadWholeFile(Path("notes.txt"), &notes));
      EXPECT_EQ(notes, "launcher notes");
    }
  }
}

// Both JSON layouts of a remote map must give the same release version, map id and file list.
TEST_F(FlowStatesTest, RemoteMapRecordsItsReleaseVersionInEitherLayout) {
  for (bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat layout" : "list layout");
    TearDown();
    SetUp();
    version::VersionMap files = {{"b.txt", {Md5Of("bravo"), 5}}};
    Json::Value map = flat ? version::VersionMapToFlatJson(files, kV2)
                           : version::VersionMapToListJson(files, kV2);
    engine().answers["version_map.txt"] = {0, base::ToStyledJson(map)};
    // Game mode; the map answer is keyed by the bare path, so it serves whichever resource base
    // the state uses.
    Start(MakeRequestRemoteState(*ctx_, 1));
    // One tick is enough because the fake engine answers inside Fetch: the request and its answer
    // both happen in this tick.
    model_->TickStates();
    EXPECT_EQ(Current(), kCheckVersionState);
    EXPECT_EQ(model_->versions().latestGameVersion(), kV2);
    EXPECT_EQ(model_->versions().remoteMapId(), kV2);
    // The remote file list lands in the kRemoteGame version variable under its own name.
    EXPECT_EQ(model_->VersionVariable(vars::kRemoteGame).count("b.txt"), 1u);
  }
}

// The apply step moves staged files into the game folder in time slices, and the fake clock fixes
// how many files fit in each slice.
TEST_F(FlowStatesTest, GameApplyWorksInSlicesOfAboutASecond) {
  Install(kRelease1, kV1);
  model_->versions().SetLatestGameVersion(kV2);
  Files files;
  // Five files, new/a.bin to new/e.bin, each 40 copies of its letter.
  for (char c : std::string("abcde")) files[std::string("new/") + c + ".bin"] = std::string(40, c);
  // The update list and the staged copies in the update folder stand in for a finished download.
  version::VersionMap& update = model_->VersionVariable(vars::kUpdateGame);
  for (const auto& [name, content] : files) {
    update[name] = {Md5Of(content), static_cast<int32_t>(content.size())};
    std::string staged = base::JoinPath(model_->UpdateFolder(), name);
    version::CreateParentFolders(staged);
    base::WriteFileAtomically(staged, content);
  }
  // A tmp_version_map.txt naming the five files as kV2 is placed in the game folder beside them.
  base::WriteFileAtomically(base::JoinPath(game_, "tmp_version_map.txt"), MapText(files, kV2));
  Start(MakeApplyUpdateState(*ctx_, 1));
  // Worked numbers: a slice reads T at its start, T+400 before the first file and T+800 before the
  // second. At T+1200 more than 999 ms have passed, so each slice does two files: 2, 2, then the
  // remaining 1.
  ctx_->step = 400;  // every reading of the clock (slice start, test before a file) is 400 ms on

  // A slice starts a file while at most 999 ms have passed: two files, two files, the last one.
  std::vector<size_t> per_tick;
  // Ten ticks is more than the three slices plus the switch need; the loop also stops once the
  // state has changed.
  for (int i = 0; i < 10 && Current() == kApplyUpdateState; ++i) {
    size_t before = ctx_->notices.size();
    model_->TickStates();
    size_t progress = 0;
    for (size_t n = before; n < ctx_->notices.size(); ++n)
      progress += std::holds_alternative<model::event::StageProgress>(ctx_->notices[n]);
    // Only ticks that end still in ApplyUpdateState are recorded, so the tick that switches to
    // EnterGameState adds nothing to per_tick.
    if (Current() == kApplyUpdateState) per_tick.push_back(progress);
  }
  EXPECT_EQ(per_tick, (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(Current(), kEnterGameState);
  for (const auto& [name, content] : files) EXPECT_EQ(GameFile(name), content) << name;
}

// ---- Answers for replaced states ------------------------------------------------------------

// Records what reaches it.
class RecordingState : public model::ParkedState {
 public:
  // A parked state that only records which answers reach it, each tagged with its own token. A
  // line therefore shows which instance a dispatcher delivered to.
  RecordingState(int id, int32_t mode, std::vector<std::string>* log)
      : ParkedState(id, mode), log_(log) {}
  // The code and the receiving token are logged, for example "file -3 to 7".
  void OnFileDone(int code, const std::string&, const std::string&) override {
    log_->push_back("file " + std::to_string(code) + " to " + std::to_string(token()));
  }
  void OnRequestDone(int code, const std::string&, const char*, size_t,
                     const std::string&) override {
    log_->push_back("request " + std::to_string(code) + " to " + std::to_string(token()));
  }
  void OnProbeDone(int code, const std::string&, bool, const std::string&) override {
    log_->push_back("probe " + std::to_string(code) + " to " + std::to_string(token()));
  }
  void OnSpeedSample(double) override { log_->push_back("speed to " + std::to_string(token())); }

 private:
  std::vector<std::string>* log_;
};

// A dispatcher built for an older state's token must drop answers even when the slot now holds a
// newer state of the same kind. Only answers carrying the newer token get through.
TEST_F(FlowStatesTest, AnswersForAReplacedStateAreDroppedEvenForTheSameKind) {
  struct Case {
    const char* name;
    Slot slot;
    int kind;
  };
  // Two cases use the current slot and one uses the pre-download slot, each with a state kind that
  // really occurs there.
  const std::array<Case, 3> cases = {{
      {"current slot, PrepareState replaced by the game flow's", Slot::kCurrent, kPrepareState},
      {"current slot, DownloadFilesState of a later run", Slot::kCurrent, kDownloadFilesState},
      {"pre-download slot, restarted", Slot::kPreDownload, kPreDownloadState},
  }};
  std::vector<std::string> log;
  // Fires every kind of answer through dispatchers made for `token`.
  auto fire = [&](Slot slot, uint64_t token) {
    FileDoneDispatcher(*ctx_, slot, token)(0, -3, "u", "e");
    download::FetchAnswer failed;
    failed.code = -2;
    failed.request = "u";
    failed.error = "e";
    RequestDispatcher(*ctx_, slot, token)(0, failed);
    ProbeDispatcher(*ctx_, slot, token)(0, failed);
    SpeedDispatcher(*ctx_, slot, token)(0, 1.0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    uint64_t first = 0;
    uint64_t second = 0;
    // Same kind twice, with an EnterGameState in between, so the kind alone cannot tell the first
    // instance from the second.
    if (c.slot == Slot::kCurrent) {
      auto a = std::make_unique<RecordingState>(c.kind, 0, &log);
      first = a->token();
      model_->SetState(std::move(a), "first");
      model_->SetState(std::make_unique<RecordingState>(kEnterGameState, 1, &log), "between");
      auto b = std::make_unique<RecordingState>(c.kind, 1, &log);
      second = b->token();
      model_->SetState(std::move(b), "second");
    } else {
      model_->SetState(nullptr, "the flow rests");  // a working step would refuse the start
      // The first state the factory makes fills `first` and any later one fills `second`. The
      // ternary switches over once `first` is nonzero.
      model_->SetPreDownloadFactory([&] {
        auto s = std::make_unique<RecordingState>(c.kind, 1, &log);
        (first ? second : first) = s->token();
        return s;
      });
      // Start, stop and start again, so two pre-download instances of the same kind have existed,
      // each with its own token.
      model_->StartPreDownload();
      RunWorker();
      model_->StopPreDownload(true, "stop");
      model_->StartPreDownload();
      RunWorker();
    }
    // With equal tokens, dropping the first set could not be told apart from delivering it.
    ASSERT_NE(first, second);
    fire(c.slot, first);
    // gtest streams the message only when the expectation fails, and then the log is not empty, so
    // front() is read only when an entry exists.
    EXPECT_TRUE(log.empty()) << log.front();
    fire(c.slot, second);
    std::string to = " to " + std::to_string(second);
    // The same four answers, now delivered to the second state in fire's order.
    EXPECT_EQ(log, (std::vector<std::string>{"file -3" + to, "request -2" + to, "probe -2" + to,
                                             "speed" + to}));
  }
}

// ---- Retry, disk space, gate failures ---------------------------------------------------------

TEST_F(FlowStatesTest, RetryFromTheErrorDialogRunsTheGameFlowAgain) {
  // Answering the error dialog with retry must run the game flow again once the gate is back;
  // cancel must leave the flow in ExceptionState.
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry" : "cancel");
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    Serve(kRelease2, kV2);
    // Without the gate answer the gate request fails with -2, and the game flow ends in
    // ExceptionState with its retry box.
    engine().answers.erase(GatePath());
    Start(MakePrepareState(*ctx_, 1));
    Run();
    ASSERT_EQ(Current(), kExceptionState);
    ASSERT_EQ(ctx_->boxes.size(), 1u);
    EXPECT_TRUE(model_->boxes().errorShown());

    Serve(kRelease2, kV2);  // the gate is back
    // Answers the box as the player would; only the first, and only, box is answered.
    ctx_->boxes[0].on_result(retry);
    Run();
    if (retry) {
      EXPECT_EQ(Current(), kEnterGameState);
      EXPECT_EQ(GameFile("data/a.bin"), "alpha two");
      EXPECT_FALSE(model_->boxes().errorShown());
      // The retry plays: the game was started with the new map's digest.
      ASSERT_EQ(ctx_->launches.size(), 1u);
      // The launch argument is the md5 of the served map text, then "@" and slot 0. That holds
      // because the map the flow installed has the same bytes MapText produced.
      EXPECT_EQ(ctx_->launches[0], Md5Of(MapText(kRelease2, kV2)) + "@0");
    } else {
      EXPECT_EQ(Current(), kExceptionState);
      EXPECT_TRUE(model_->boxes().errorShown());
      EXPECT_TRUE(ctx_->launches.empty());
    }
  }
}

// A disk-space answer may resume only the flow that asked. Once another run has parked in a new
// ExceptionState, the old answer must leave that new one parked.
TEST_F(FlowStatesTest, DiskSpaceQuestionResumesOnlyTheParkedFlow) {
  struct Case {
    const char* name;
    bool go_on;
    bool restarted_meanwhile;
    int final_state;
  };
  const std::array<Case, 3> cases = {{
      {"continue", true, false, kEnterGameState},
      {"cancel", false, false, kExceptionState},
      {"continue after the flow was parked again", true, true, kExceptionState},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    Serve(kRelease2, kV2);
    // With space short, CheckDiskSpaceForDownload keeps the callback and reports false, so the
    // flow parks in ExceptionState without a box.
    ctx_->enough_disk_space = false;
    Start(MakePrepareState(*ctx_, 1));
    Run();
    ASSERT_EQ(Current(), kExceptionState);
    ASSERT_TRUE(ctx_->disk_question);
    EXPECT_TRUE(ctx_->boxes.empty()) << "the disk-space question is the only dialog";
    // Moved out, so any later question overwrites disk_question and not the answer held here.
    auto answer = std::move(ctx_->disk_question);
    if (c.restarted_meanwhile) {
      // Another run parks in a new ExceptionState of the same kind before the answer arrives.
      Start(MakePrepareState(*ctx_, 1));
      Run();
      ASSERT_EQ(Current(), kExceptionState);
    }
    // Space is set back to enough, so a resumed flow passes any further disk check on its way to
    // the game.
    ctx_->enough_disk_space = true;
    // The answer of the first run; in the third case it arrives after the new run has parked.
    answer(c.go_on);
    Run();
    EXPECT_EQ(Current(), c.final_state);
    // The game file changed only when the resumed flow reached the game.
    EXPECT_EQ(GameFile("data/a.bin"), c.final_state == kEnterGameState ? "alpha two" : "alpha one");
  }
}

// Each way the gate can fail must show its cause in the box's detail and send exactly one
// exception report carrying that detail.
TEST_F(FlowStatesTest, FailedGateShowsWhyInTheErrorDialog) {
  struct Case {
    const char* name;
    int code;
    std::string body;
    std::string detail_line;  // the box's detail; "{gate}" stands for the request
  };
  const std::string long_body(200, 'x');
  const std::array<Case, 4> cases = {{
      {"no answer", -2, "", "-2\nRequest Failed:Couldn't connect to server({gate})"},
      {"not JSON", 0, "<html>", "Parse Failed:"},
      {"no DlcAddr", 0, R"({"Others":"{}"})", "Invalid DlcAddr({\"Others\":\"{}\"})"},
      {"long answer saved", 0, long_body,
       "(The information has been saved to file:exception/response.txt)"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // A -2 entry makes DownloadMemory answer -2 with the fake's connect-failure text, exactly like
    // a missing entry.
    engine().answers[GatePath()] = {c.code, c.body};
    Start(MakePrepareState(*ctx_, 1));
    Run();
    ASSERT_EQ(Current(), kExceptionState);
    ASSERT_EQ(ctx_->boxes.size(), 1u);
    std::string expected = c.detail_line;
    // 6 is the length of "{gate}", which is replaced by the request as the fake reports it,
    // JoinUrl(path, "").
    if (auto at = expected.find("{gate}"); at != std::string::npos)
      expected.replace(at, 6, download::JoinUrl(GatePath(), ""));
    EXPECT_NE(ctx_->boxes[0].detail.find(expected), std::string::npos)
        << ctx_->boxes[0].detail << " lacks " << expected;
    // The report is "exception:" followed by the detail, because ReportLauncherEvent joins the
    // action type and the text with a colon.
    EXPECT_EQ(ctx_->reports, std::vector<std::string>{"exception:" + ctx_->boxes[0].detail});
  }
  // The saved file is read after the loop, when the sandbox still holds the last case. This relies
  // on the long-answer case staying last in the array.
  std::string saved;
  EXPECT_TRUE(base::ReadWholeFile(Path("exception/response.txt"), &saved));
  EXPECT_EQ(saved, long_body);
}

// ---- Patch-suffix probe and empty mirror lists -------------------------------------------------

TEST_F(FlowStatesTest, PatchSuffixFollowsTheProbe) {
  // The patch-suffix probe decides between .patch and .ztdiff for every patch, and a failing or
  // impossible probe must stop the download before anything is queued.
  struct Case {
    const char* name;
    int probe;  // 1 found, 0 not found, -1 fails, -2 no mirror
    std::string fetched;
    std::string error_text;
  };
  // For kV1 this is "patchs/10077_1_0/".
  const std::string from = std::string("patchs/") + kV1 + "/";
  const std::array<Case, 4> cases = {{
      {"found", 1, from + "data/a.bin.patch", ""},
      {"not found", 0, from + "data/a.bin.ztdiff", ""},
      {"probe fails", -1, "", "Couldn't connect to server"},
      {"no mirror", -2, "", "ProbeUrl URL is empty"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    model_->gate().SetPatchOption(2);
    // One changed file and its patch entry are set directly, so DownloadFilesState starts with
    // work and no earlier state is needed.
    model_->VersionVariable(vars::kUpdateGame)["data/a.bin"] = {Md5Of("alpha two"), 9};
    model_->VersionVariable(vars::kGamePatch)["data/a.bin"] = {Md5Of("patch"), 5};
    // Found and not found get a probe entry. For -1 it stays missing, so the fake answers -2; for
    // -2 no_mirrors makes ProbeUrl return false without answering.
    if (c.probe >= 0) engine().probes[from + "KELP.exe.patch"] = c.probe == 1;
    engine().no_mirrors = c.probe == -2;
    ctx_->Memory().ztdiffPatches = c.probe == 1;  // the opposite of what the probe decides

    Start(MakeDownloadFilesState(*ctx_, 1));
    // One tick: the fake answers the probe synchronously, and on success the patch transfer is
    // queued in the same tick.
    model_->TickStates();

    // Exactly one probe is recorded in every case, since ProbeUrl records it before checking
    // no_mirrors.
    EXPECT_EQ(engine().requests, std::vector<std::string>{"probe:" + from + "KELP.exe.patch"});
    // In the no-mirror case the fake sends no answer at all, so "ProbeUrl URL is empty" comes from
    // the flow's own handling of the refused probe.
    if (c.fetched.empty()) {
      EXPECT_TRUE(engine().fetched.empty());
      EXPECT_EQ(Current(), kExceptionState);
      ASSERT_EQ(ctx_->boxes.size(), 1u);
      EXPECT_NE(ctx_->boxes[0].detail.find(c.error_text), std::string::npos);
    } else {
      // Found fetches "data/a.bin.patch" and not found fetches "data/a.bin.ztdiff", both under the
      // installed version's patch folder.
      EXPECT_EQ(engine().fetched, std::vector<std::string>{c.fetched});
      EXPECT_EQ(ctx_->Memory().ztdiffPatches, c.probe == 0);
    }
  }
}

// A patch that cannot give its file sends that file back to the download, whole and once; the
// installed map is promoted only when every file is in place.
TEST_F(FlowStatesTest, PatchThatCannotGiveItsFileIsFetchedWholeOnce) {
  // A patch that cannot produce its file sends that file back to download once, whole. If the
  // whole file fails its md5 too, the flow must stop with the old file and version still
  // installed.
  struct Case {
    const char* name;
    bool damage_old_file;
    std::string whole_file;  // what the mirror serves as the whole data/a.bin
    const char* reason;      // the trace's reason for the fall-back
    bool installs;
  };
  const std::array<Case, 3> cases = {{
      {"unusable patch", false, "alpha two", "patch failed", true},
      {"damaged old file", true, "alpha two", "old file is not the installed release's", true},
      {"the whole file is wrong too", false, "alpha 2wo", "patch failed", false},
  }};
  const std::string from = std::string("patchs/") + kV1 + "/";
  // 64 identical bytes, used both as the patch content and as the digest source in the patch list.
  // The test expects them not to give a usable data/a.bin.
  const std::string garbage(64, '\x17');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    // "alpha 1ne" no longer matches the installed map's entry for data/a.bin, so the patch has no
    // valid old file to start from.
    if (c.damage_old_file)
      base::WriteFileAtomically(base::JoinPath(game_, "data/a.bin"), "alpha 1ne");
    model_->gate().SetPatchOption(2);
    // With the map in the gate answer, the path goes from PrepareState straight to
    // CheckVersionState.
    Serve(kRelease2, kV2, /*map_in_gate=*/true);
    // The patch list is answered under the installed version's folder and names the patch file for
    // data/a.bin.
    engine().answers[from + "patch_list.txt"] = {0, MapText({{"data/a.bin", garbage}}, kV2)};
    engine().served[from + "data/a.bin.patch"] = garbage;
    // The whole-file fallback asks for the bare name. "alpha 2wo" has the right size but another
    // md5 than the map names.
    engine().served["data/a.bin"] = c.whole_file;

    Start(MakePrepareState(*ctx_, 1));
    Run();

    const std::string C = "CheckVersionState[game]", RP = "RequestPatchState[game]",
                      D = "DownloadFilesState[game]", A = "ApplyUpdateState[game]";
    // Download and apply run twice: the first apply sends the file back, and the second batch
    // fetches it whole. Only the third case then ends in ExceptionState.
    EXPECT_EQ(Visited(), (std::vector<std::string>{
                             "PrepareState[game]", C, RP, D, A, D, A,
                             c.installs ? "EnterGameState[game]" : "ExceptionState[game]"}));
    // Each URL is fetched exactly once, so the fallback does not retry the patch or fetch the
    // whole file twice.
    EXPECT_EQ(engine().fetched,
              (std::vector<std::string>{from + "data/a.bin.patch", "data/a.bin"}));
    bool reason_traced = false;
    // The trace line names the file and the reason given in the case, for example "data/a.bin to
    // be fetched whole: patch failed".
    for (const auto& line : ctx_->trace)
      reason_traced |= line.find("data/a.bin to be fetched whole: " + std::string(c.reason)) !=
                       std::string::npos;
    EXPECT_TRUE(reason_traced);
    if (c.installs) {
      EXPECT_EQ(GameFile("data/a.bin"), "alpha two");
      EXPECT_EQ(model_->versions().localGameVersion(), kV2);
      EXPECT_TRUE(ctx_->boxes.empty());
    } else {
      // The failing case must keep "alpha one" and kV1, and its box must name the file with "(md5
      // mismatch)".
      EXPECT_EQ(GameFile("data/a.bin"), "alpha one") << "a wrong file replaced the old one";
      EXPECT_EQ(model_->versions().localGameVersion(), kV1)
          << "the map was promoted over a failed file";
      ASSERT_EQ(ctx_->boxes.size(), 1u);
      EXPECT_NE(ctx_->boxes[0].detail.find("data/a.bin(md5 mismatch)"), std::string::npos)
          << ctx_->boxes[0].detail;
    }
  }
}

// The launcher flow stages its own files and writes their lists in one go: after a patch that
// cannot give its file it runs its whole set again, that file now whole.
TEST_F(FlowStatesTest, LauncherPatchThatCannotGiveItsFileIsFetchedWhole) {
  // The launcher's patches are looked up under its own installed version, not the game's.
  const std::string from = "patchs/" + model_->versions().localLauncherVersion() + "/";
  const std::string garbage(64, '\x17');
  // An old notes.txt gives the launcher patch a file to start from.
  base::WriteFileAtomically(Path("notes.txt"), "old notes");
  model_->gate().SetPatchOption(2);
  ServeLauncher({{"notes.txt", "launcher notes"}});
  // A patch list naming notes.txt, with the same unusable bytes as the game patch test.
  engine().answers[from + "patch_list.txt"] = {0, MapText({{"notes.txt", garbage}}, "1.0.1")};
  engine().served[from + "notes.txt.patch"] = garbage;

  Start(MakePrepareState(*ctx_, 0));
  Run();

  const std::string D = "DownloadFilesState[launcher]", A = "ApplyUpdateState[launcher]";
  // After its second apply the launcher flow continues into the game's idle state, so the path
  // ends in EnterGameState[game].
  EXPECT_EQ(Visited(),
            (std::vector<std::string>{"PrepareState[launcher]", "RequestRemoteState[launcher]",
                                      "CheckVersionState[launcher]", "RequestPatchState[launcher]",
                                      D, A, D, A, "EnterGameState[game]"}));
  // The patch once, then the whole file once.
  EXPECT_EQ(engine().fetched, (std::vector<std::string>{from + "notes.txt.patch", "notes.txt"}));
  std::string notes;
  EXPECT_TRUE(base::ReadWholeFile(Path("notes.txt"), &notes));
  EXPECT_EQ(notes, "launcher notes");
  EXPECT_EQ(model_->versions().localLauncherVersion(), "1.0.1");
}

// A launcher file the mirrors serve with other content than the launcher map names: fetched
// once (its mirror is not asked for it again), gone from the update folder, told once, and not
// fetched again by a later launcher check of the same run.
TEST_F(FlowStatesTest, LauncherFileThatNeverMatchesItsMapIsFetchedOncePerRun) {
  // The mirror serves other bytes than the launcher map's md5 for notes.txt.
  ServeLauncher({{"notes.txt", "launcher notes"}});
  engine().served["notes.txt"] = "other bytes";
  // With check_md5 the fake removes the written file and answers -4, as the engine does after its
  // tries are used up.
  engine().check_md5 = true;

  // Two launcher checks in the same run, with no reset between them, so what the first check
  // learned is still known to the second.
  for (int check = 0; check < 2; ++check) {
    SCOPED_TRACE(check);
    Start(MakePrepareState(*ctx_, 0));
    Run();
    EXPECT_EQ(Current(), kEnterGameState);
  }

  // Across both checks notes.txt is fetched once.
  EXPECT_EQ(std::count(engine().fetched.begin(), engine().fetched.end(), "notes.txt"), 1);
  // The transfer was told to move to the next mirror on wrong content rather than retry the same
  // one.
  EXPECT_EQ(engine().wrong_content_of["notes.txt"], download::WrongContent::kNextMirror);
  EXPECT_FALSE(fs::exists(base::JoinPath(model_->UpdateFolder(), "notes.txt")))
      << "the unverified download stays behind";
  EXPECT_FALSE(fs::exists(Path("notes.txt")));
  EXPECT_EQ(model_->versions().localLauncherVersion(), "1.0.0");
  // The failure is counted once, even though both checks end with it.
  EXPECT_EQ(model_->flags().launcherUpdateFailures(), 1u) << "told once";
  EXPECT_NE(
      model_->flags().launcherUpdateFailure().find("notes.txt does not match the launcher map"),
      std::string::npos)
      << model_->flags().launcherUpdateFailure();
  // Trace lines that begin with the failure text for notes.txt; the second check traces its reason
  // too.
  const auto told = std::count_if(ctx_->trace.begin(), ctx_->trace.end(), [](const auto& line) {
    return line.rfind("flow: launcher update failed: notes.txt", 0) == 0;
  });
  // One line per check: each check says why it ends, while the failure counter above stays at 1.
  EXPECT_EQ(told, 2) << "each check says why it ends";
  EXPECT_TRUE(ctx_->boxes.empty()) << "the launcher flow asks nothing";
}

// The apply step rewrites the web-engine and font lists in one go, keeping earlier entries whose
// staged file still waits.
TEST_F(FlowStatesTest, LauncherApplyKeepsTheListsOfFilesStillWaiting) {
  // An earlier self-update did not get to its lists: one staged web-engine file still waits,
  // another was moved already.
  const std::string update = model_->UpdateFolder();
  version::CreateDirectoryChain(base::JoinPath(update, "cef"));
  base::WriteFileAtomically(base::JoinPath(update, "cef/old.pak"), "old pak");
  // Three names: cef/old.pak is still staged, cef/moved.pak is not in the update folder, and
  // "../outside" leads out of it. Only cef/old.pak is expected to stay.
  base::WriteFileAtomically(base::JoinPath(update, "cef_update.txt"),
                            R"(["cef/old.pak","cef/moved.pak","../outside"])");
  // cef/new.pak is expected to join cef_update.txt and LomaN.ttf to start font_update.txt.
  ServeLauncher({{"cef/new.pak", "new pak"}, {"LomaN.ttf", "font"}});

  Start(MakePrepareState(*ctx_, 0));
  Run();

  Json::Value web, fonts;
  ASSERT_TRUE(base::ReadJsonFile(base::JoinPath(update, "cef_update.txt"), &web));
  ASSERT_TRUE(base::ReadJsonFile(base::JoinPath(update, "font_update.txt"), &fonts));
  // The kept entry comes first, then the newly staged one.
  Json::Value expected_web(Json::arrayValue), expected_fonts(Json::arrayValue);
  expected_web.append("cef/old.pak");
  expected_web.append("cef/new.pak");
  expected_fonts.append("LomaN.ttf");
  EXPECT_EQ(web, expected_web);
  EXPECT_EQ(fonts, expected_fonts);
  // Both pending flags are set after the apply, each matching a list that is not empty.
  EXPECT_TRUE(model_->launcherUpdate().webFilesPending());
  EXPECT_TRUE(model_->launcherUpdate().fontFilesPending());
  EXPECT_EQ(model_->versions().localLauncherVersion(), "1.0.1");
}

// With no mirror at all, each request is answered once with the engine's own failure text and
// gives exactly one switch or one error.
TEST_F(FlowStatesTest, EmptyMirrorListAnswersARequestOnce) {
  // Remote map: one request, one failure with the engine's text, one switch.
  Install(kRelease1, kV1);
  // DownloadMemory records the request, answers -1 with "DownloadMemory URL is empty" and returns
  // false.
  engine().no_mirrors = true;
  Start(MakeRequestRemoteState(*ctx_, 1));
  Run();
  // The "resource:" prefix shows the state chose the resource URLs before asking.
  EXPECT_EQ(engine().requests, std::vector<std::string>{"resource:version_map.txt"});
  EXPECT_EQ(Visited(),
            (std::vector<std::string>{"RequestRemoteState[game]", "ExceptionState[game]"}));
  ASSERT_EQ(ctx_->boxes.size(), 1u);
  // The detail is the code, a newline, then "Request Failed:", the text and the request in
  // parentheses. The request is "version_map.txt/", as JoinUrl(path, "") gives it.
  EXPECT_EQ(ctx_->boxes[0].detail,
            "-1\nRequest Failed:DownloadMemory URL is empty(version_map.txt/)");

  // Pre-download: the pre_download question fails, the gate is asked once, the state ends
  // with one error, and the steps are traced.
  model_->preDownload().SetRequested(true);
  // Started after the failed game flow, in the same process, so the box and request counts carry
  // over.
  model_->StartPreDownload();
  RunWorker();
  // At most five ticks, stopping as soon as the slot is gone.
  for (int i = 0; i < 5 && model_->PreDownloadState(); ++i) model_->TickStates();
  // Three requests in all: the remote map above, then the pre_download question and the gate.
  EXPECT_EQ(engine().requests.size(), 3u);
  ASSERT_EQ(ctx_->boxes.size(), 2u);
  // The second box is the pre-download's own, with its "PreDlc Request" prefix and the gate
  // request in parentheses.
  EXPECT_EQ(ctx_->boxes[1].detail, "-1\nPreDlc Request:7 Failed:DownloadMemory URL is empty(" +
                                       download::JoinUrl(GatePath(), "") + ")");
  auto has = [&](const std::string& line) {
    return std::find(ctx_->trace.begin(), ctx_->trace.end(), line) != ctx_->trace.end();
  };
  // Both trace lines must appear word for word, one for each phase step.
  EXPECT_TRUE(
      has("flow: PreDownloadState ask pre_download -> ask the gate (pre_download request "
          "failed)"));
  EXPECT_TRUE(
      has("flow: PreDownloadState ask the gate -> failed (PreDlc Request:7 "
          "Failed:DownloadMemory URL is empty)"));
  // Answering the dialog ends the slot once the worker runs.
  ctx_->boxes[1].on_result(true);
  RunWorker();
  EXPECT_EQ(model_->PreDownloadState(), nullptr);
}

// ---- The pre-download's phases -----------------------------------------------------------------

TEST_F(FlowStatesTest, PreDownloadPhasesFollowTheGateProtocol) {
  // Each source of the pre-download addresses gives its own phase order, and a release no newer
  // than the installed one is refused.
  struct Case {
    const char* name;
    bool addresses_in_pre_download_answer;
    bool pre_dlc_addr_in_gate;
    const char* map_version;
    bool requested;
    std::vector<std::string> phases;
    bool fetched;       // the changed file is in the version folder under its md5
    const char* error;  // the dialog's error text ("" none)
  };
  const std::array<Case, 5> cases = {{
      {"addresses from the pre_download answer",
       true,
       false,
       kV2,
       true,
       {"ask pre_download", "fetch map", "fetch patch list", "download", "finish", "idle"},
       true,
       ""},
      {"addresses from the gate",
       false,
       true,
       kV2,
       true,
       {"ask pre_download", "ask the gate", "fetch map", "fetch patch list", "download", "finish",
        "idle"},
       true,
       ""},
      {"looked up only",
       true,
       false,
       kV2,
       false,
       {"ask pre_download", "fetch map", "finish", "idle"},
       false,
       ""},
      {"no pre-download address anywhere",
       false,
       false,
       kV2,
       true,
       {"ask pre_download", "ask the gate", "failed", "idle"},
       false,
       ""},
      {"not newer than the installed game",
       true,
       false,
       kV1,
       true,
       {"ask pre_download", "fetch map", "failed", "idle"},
       false,
       "STRING_ERROR_DLC_LAST"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    model_->gate().SetPatchOption(2);
    model_->preDownload().SetRequested(c.requested);
    // The addresses come either inside "info", a JSON string holding JAPAN_pc_addr, or not at all.
    // When they are missing the flow asks the gate.
    engine().answers[BuildPreDownloadPath("PC1")] = {
        0, c.addresses_in_pre_download_answer
               ? R"({"info": "{\"JAPAN_pc_addr\": \"https://pre/\"}"})"
               : "{}"};
    // The gate always names the game mirror; only some cases add PreDlcAddr inside "Others".
    engine().answers[GatePath()] = {
        0, c.pre_dlc_addr_in_gate
               ? R"({"DlcAddr": "https://m/", "Others": "{\"PreDlcAddr\": \"https://pre/\"}"})"
               : R"({"DlcAddr": "https://m/"})"};
    // kV1 as the map's version makes the pre-download no newer than the installed game.
    engine().answers["version_map.txt"] = {0, MapText(kRelease2, c.map_version)};
    // Patch option 2 is set above, so a probe answer is ready for the download phase.
    engine().probes[std::string("patchs/") + kV1 + "/KELP.exe.patch"] = true;
    for (const auto& [name, content] : kRelease2) engine().served[name] = content;

    model_->StartPreDownload();
    RunWorker();
    // Stops once the slot is gone or a dialog waits for the player, whichever comes first, within
    // 50 rounds.
    for (int i = 0; i < 50 && model_->PreDownloadState() && ctx_->boxes.empty(); ++i) {
      model_->TickStates();
      engine().FinishTransfers();
    }

    std::vector<std::string> phases;
    const std::string prefix = "flow: PreDownloadState ";
    for (const auto& line : ctx_->trace) {
      // Lines containing '[' are skipped. From the rest, the text between " -> " and " (" is the
      // phase entered: "ask pre_download -> ask the gate (...)" gives "ask the gate".
      if (line.rfind(prefix, 0) != 0 || line.find('[') != std::string::npos) continue;
      size_t to = line.find(" -> ") + 4;
      phases.push_back(line.substr(to, line.find(" (", to) - to));
    }
    EXPECT_EQ(phases, c.phases);
    EXPECT_EQ(engine().resource_urls.empty() ? "" : engine().resource_urls.back(),
              c.pre_dlc_addr_in_gate || c.addresses_in_pre_download_answer ? "https://pre/" : "");
    // The changed file is kept under the release's folder and named by its md5, not by its file
    // name.
    std::string stored =
        base::JoinPath(model_->PreDownloadFolder(), std::string(kV2) + "/" + Md5Of("alpha two"));
    EXPECT_EQ(fs::exists(stored), c.fetched);
    if (*c.error) {
      ASSERT_EQ(ctx_->boxes.size(), 1u);
      EXPECT_NE(ctx_->boxes[0].detail.find(c.error), std::string::npos);
      ctx_->boxes[0].on_result(true);
      RunWorker();
    } else {
      EXPECT_TRUE(ctx_->boxes.empty());
    }
    EXPECT_EQ(model_->PreDownloadState(), nullptr);
    // The request is cleared whether the run finished, was only looked up or failed.
    EXPECT_FALSE(model_->preDownload().requested());
  }
}

// ---- The idle state's background check ---------------------------------------------------------

TEST_F(FlowStatesTest, BackgroundCheckFindsThePreDownload) {
  // The idle state's background check walks pre_download, gate and maps, and must tell the front
  // end whether a newer release can be pre-downloaded.
  struct Case {
    const char* name;
    bool addresses_in_pre_download_answer;
    const char* gate;
    const char* pre_download_version;
    int patch_option;
    bool requested;
    std::vector<std::string> steps;
    std::optional<model::PreDownloadNotice> status;  // the last pre-download notice
  };
  // The gate names the game mirror and carries PreDlcAddr inside "Others".
  const char* kGateWithPre =
      R"({"DlcAddr": "https://m/", "Others": "{\"PreDlcAddr\": \"https://pre/\"}"})";
  const std::array<Case, 6> cases = {{
      {"available",
       true,
       R"({"DlcAddr": "https://m/"})",
       kV2,
       0,
       false,
       {"pre_download answer", "gate answer", "remote game map", "pre-download map", "idle"},
       PreNotice::kAvailable},
      {"addresses from the gate, with a patch list",
       false,
       kGateWithPre,
       kV2,
       2,
       false,
       {"pre_download answer", "gate answer", "remote game map", "pre-download map",
        "pre-download patch list", "idle"},
       PreNotice::kAvailable},
      {"gate answer without game addresses",
       true,
       R"({"Others": "{}"})",
       kV2,
       0,
       false,
       {"pre_download answer", "gate answer", "idle"},
       std::nullopt},
      {"no pre-download addresses",
       false,
       R"({"DlcAddr": "https://m/"})",
       kV2,
       0,
       false,
       {"pre_download answer", "gate answer", "remote game map", "idle"},
       PreNotice::kNone},
      {"not newer than the installed game",
       true,
       R"({"DlcAddr": "https://m/"})",
       kV1,
       0,
       false,
       {"pre_download answer", "gate answer", "remote game map", "pre-download map", "idle"},
       PreNotice::kNone},
      {"asked for earlier",
       true,
       R"({"DlcAddr": "https://m/"})",
       kV2,
       0,
       true,
       {"pre_download answer", "gate answer", "remote game map", "pre-download map", "idle"},
       std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    model_->gate().SetPatchOption(c.patch_option);
    model_->preDownload().SetRequested(c.requested);
    engine().answers[BuildPreDownloadPath("PC1")] = {
        0, c.addresses_in_pre_download_answer
               ? R"({"info": "{\"JAPAN_pc_addr\": \"https://pre/\"}"})"
               : "{}"};
    engine().answers[GatePath()] = {0, c.gate};
    engine().answers["https://m/version_map.txt"] = {0, MapText(kRelease1, kV1)};
    engine().answers["https://pre/version_map.txt"] = {0,
                                                       MapText(kRelease2, c.pre_download_version)};

    Start(MakeEnterGameState(*ctx_));
    model_->TickStates();  // the first check, on the first tick
    model_->TickStates();  // one check per period

    std::vector<std::string> steps;
    // The check's steps come from lines with this prefix, using the text between " -> " and " (".
    const std::string prefix = "flow: EnterGameState check ";
    for (const auto& line : ctx_->trace) {
      if (line.rfind(prefix, 0) != 0) continue;
      size_t to = line.find(" -> ") + 4;
      steps.push_back(line.substr(to, line.find(" (", to) - to));
    }
    EXPECT_EQ(steps, c.steps);
    // Only the last PreDownload notice counts; nullopt when none was sent.
    std::optional<model::PreDownloadNotice> status;
    for (const auto& n : ctx_->notices)
      if (const auto* pre = std::get_if<model::event::PreDownload>(&n)) status = pre->notice;
    EXPECT_EQ(status, c.status);
    if (c.status == model::PreDownloadNotice::kAvailable) {
      // 9 bytes: only data/a.bin differs between the releases, and "alpha two" is 9 bytes long.
      EXPECT_EQ(model_->preDownload().totalSize(), 9u) << "the size of data/a.bin";
    }
    // Lets any start the check posted take place; only the case already asked for earlier starts
    // the pre-download.
    RunWorker();
    EXPECT_EQ(model_->PreDownloadState() != nullptr, c.requested) << "started when asked for";
  }
}

// ---- The idle state's timers, whatever the clock reads ---------------------------------------

// A clock that starts at 0 (a process on a machine booted a moment ago), just before 2^31 and
// just before the 32-bit wrap: the first refresh and the first pre-download check come on the
// first tick, the update re-check one period after entry, and each again exactly one period
// after the last, never earlier.
TEST_F(FlowStatesTest, IdleTimersRunOnTheFirstTickAndThenOncePerPeriod) {
  // The intervals set below are in minutes; this converts them to the clock's milliseconds.
  constexpr uint32_t kMinute = 60000;
  // The starts are 0, 1000, 1000 below 2^31 and 1000 below 2^32 (0u - 1000u is 4294966296). From
  // the last start every offset of 1000 ms or more wraps past zero.
  const std::array<uint32_t, 4> starts = {0u, 1000u, (1u << 31) - 1000u, 0u - 1000u};
  for (uint32_t start : starts) {
    SCOPED_TRACE("clock at entry " + std::to_string(start));
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    // Refresh every 50 minutes.
    model_->config().editServer().refreshInterval = 50;
    model_->config().editServer().updateInterval =
        20;  // checks every 21 minutes, re-check every 20
    // step is 0, so every reading in a tick returns exactly what tick_at set.
    ctx_->now = start;
    Start(MakeEnterGameState(*ctx_));
    // A page refresh shows up as an ActivityPageChanged notice.
    auto page_refreshes = [&] {
      return std::count_if(ctx_->notices.begin(), ctx_->notices.end(), [](const auto& n) {
        return std::holds_alternative<model::event::ActivityPageChanged>(n);
      });
    };
    // A check is counted by its pre_download request, made while the gate URLs are active.
    auto checks = [&] {
      return std::count(engine().requests.begin(), engine().requests.end(),
                        "gate:" + BuildPreDownloadPath("PC1"));
    };
    // Sets the clock to start + offset in unsigned arithmetic, so offsets wrap together with the
    // clock.
    auto tick_at = [&](uint32_t offset) {
      ctx_->now = start + offset;
      model_->TickStates();
    };
    EXPECT_EQ(model_->StatesIdleForUs(), 0) << "the first check is due at once";
    tick_at(0);
    EXPECT_EQ(page_refreshes(), 1) << "first refresh on the first tick";
    EXPECT_EQ(checks(), 1) << "first pre-download check on the first tick";
    // 20 minutes in microseconds: 20 × 60000 × 1000 = 1,200,000,000.
    EXPECT_EQ(model_->StatesIdleForUs(), int64_t{20} * kMinute * 1000) << "next: the re-check";

    // A second tick at the same time must not check again.
    tick_at(0);
    EXPECT_EQ(checks(), 1) << "one check per entry and period";
    // One millisecond short of the re-check period the flow stays idle.
    tick_at(20 * kMinute - 1);
    RunWorker();
    EXPECT_EQ(Current(), kEnterGameState) << "no re-check before its period";
    EXPECT_EQ(page_refreshes(), 1);
    // Exactly one period after entry, the re-check restarts the flow.
    tick_at(20 * kMinute);
    RunWorker();
    EXPECT_NE(Current(), kEnterGameState) << "the update re-check restarts the flow";

    // The flow's new idle state checks again on its first tick; the refresh keeps its period,
    // counted from the first refresh of the process.
    model_->SetState(nullptr, "test");
    Start(MakeEnterGameState(*ctx_));
    tick_at(20 * kMinute);
    EXPECT_EQ(checks(), 2) << "every entry checks on its first tick";
    EXPECT_EQ(page_refreshes(), 1);
    tick_at(50 * kMinute - 1);
    EXPECT_EQ(page_refreshes(), 1);
    tick_at(50 * kMinute);
    EXPECT_EQ(page_refreshes(), 2);
  }
}

// ---- The idle state sends the queued reports -------------------------------------------------

TEST_F(FlowStatesTest, IdleStateSendsOneQueuedReportPerTickAndSleepsOnceTheQueueIsEmpty) {
  // The idle state sends at most one queued report per tick and lets the worker sleep only while
  // the queue is empty.
  Start(MakeEnterGameState(*ctx_));
  model_->TickStates();  // the first refresh
  const int64_t empty_idle = model_->StatesIdleForUs();
  EXPECT_GT(empty_idle, 0) << "nothing queued: the worker may sleep until the next timer";
  // HasQueuedReport reads this count, and each SendQueuedReport takes one from it.
  engine().queued_posts = 3;
  for (int sent = 1; sent <= 3; ++sent) {
    EXPECT_EQ(model_->StatesIdleForUs(), 0) << "a queued report keeps the tick";
    model_->TickStates();
    EXPECT_EQ(engine().sent_posts, sent) << "one report per tick";
  }
  EXPECT_GT(model_->StatesIdleForUs(), 0) << "the empty queue lets the worker sleep again";
  // With the queue empty, another tick sends nothing more.
  model_->TickStates();
  EXPECT_EQ(engine().sent_posts, 3);
}

// ---- The pre-download's answers, versions and stored files ----------------------------------

// Serves the next release for the pre-download (addresses from the pre_download answer) and
// starts it as the player's pre-download button does.
class PreDownloadStateTest : public FlowStatesTest {
 protected:
  void ServeNext(const std::string& map_text) {
    engine().answers[BuildPreDownloadPath("PC1")] = {
        0, R"({"info": "{\"JAPAN_pc_addr\": \"https://pre/\"}"})"};
    engine().answers["https://pre/version_map.txt"] = {0, map_text};
    engine().probes[std::string("patchs/") + model_->versions().localGameVersion() +
                    "/KELP.exe.patch"] = true;
  }
  // Marks the pre-download as asked for before starting it, as the player's button does, then lets
  // the worker run the start.
  void StartRequested() {
    model_->preDownload().SetRequested(true);
    model_->StartPreDownload();
    RunWorker();
  }
  // Ticks the slot until its transfers are queued, it asks, or it has gone.
  void TickUntilSettled() {
    // At most 20 ticks; it stops early on a dialog, on queued transfers or once the slot has gone.
    for (int i = 0;
         i < 20 && model_->PreDownloadState() && ctx_->boxes.empty() && engine().transfers.empty();
         ++i)
      model_->TickStates();
  }
  std::string VersionFolder(const std::string& version) {
    return base::JoinPath(model_->PreDownloadFolder(), version);
  }
  std::vector<model::PreDownloadNotice> Statuses() const {
    std::vector<model::PreDownloadNotice> out;
    for (const auto& n : ctx_->notices)
      if (const auto* pre = std::get_if<model::event::PreDownload>(&n)) out.push_back(pre->notice);
    return out;
  }
};

// Each combination of the pending release and the pre-download's release must give its status
// notices, or its one-button dialog.
TEST_F(PreDownloadStateTest, VersionCasesGiveTheirMessages) {
  // Installed 10077_1_0; the latest release as the last check saw it; the pre-download's map.
  struct Case {
    const char* name;
    // The latest release as the last check saw it; a value above kV1 means an update is pending.
    const char* latest;
    // The release the pre-download's map names.
    const char* next;
    // true serves kRelease1 again, so nothing differs and nothing is fetched.
    bool same_files;
    const char* error;  // "" when the pre-download is valid
    std::vector<model::PreDownloadNotice> statuses;
  };
  const std::array<Case, 6> cases = {{
      {"next release, no update pending",
       kV1,
       kV2,
       false,
       "",
       {PreNotice::kChecking, PreNotice::kDownloading, PreNotice::kComplete}},
      {"the pending update itself",
       kV2,
       kV2,
       false,
       "",
       {PreNotice::kChecking, PreNotice::kDownloading, PreNotice::kComplete}},
      {"first: an update is pending and the pre-download is newer",
       kV2,
       "10077_1_2",
       false,
       "STRING_ERROR_DLC_FIRST",
       {PreNotice::kChecking, PreNotice::kNone}},
      {"last: not newer than the installed game",
       kV1,
       kV1,
       false,
       "STRING_ERROR_DLC_LAST",
       {PreNotice::kChecking, PreNotice::kNone}},
      {"outdated: older than the pending update",
       "10077_1_2",
       kV2,
       false,
       "STRING_ERROR_DLC_OUTDATED",
       {PreNotice::kChecking, PreNotice::kNone}},
      {"newer, but no file differs",
       kV1,
       kV2,
       true,
       "",
       {PreNotice::kChecking, PreNotice::kComplete}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    model_->versions().SetLatestGameVersion(c.latest);
    ServeNext(MapText(c.same_files ? kRelease1 : kRelease2, c.next));
    // The files are served in every case; cases that refuse the release or change nothing never
    // ask for them.
    for (const auto& [name, content] : kRelease2) engine().served[name] = content;
    // The front end's reader: a key reads as its text in the report.
    model_->SetErrorTextReader([](const std::string& text) {
      return text.rfind("STRING_", 0) == 0 ? "text of " + text : text;
    });
    StartRequested();
    for (int i = 0; i < 20 && model_->PreDownloadState() && ctx_->boxes.empty(); ++i) {
      model_->TickStates();
      engine().FinishTransfers();
    }
    EXPECT_EQ(Statuses(), c.statuses);
    if (*c.error) {
      ASSERT_EQ(ctx_->boxes.size(), 1u);
      // Code 0 with no detail leaves the key alone in the box.
      EXPECT_EQ(ctx_->boxes[0].detail, c.error) << "code 0, no detail: the text alone";
      EXPECT_EQ(ctx_->boxes[0].cancel_key, "") << "a single button";
      EXPECT_EQ(ctx_->boxes[0].confirm_key, "STRING_CONFIRM");
      EXPECT_NE(model_->PreDownloadState(), nullptr) << "waits for the dialog";
      ctx_->boxes[0].on_result(true);
      RunWorker();
      // The report passes through the reader set above, so the key reads as "text of <key>" there.
      EXPECT_EQ(ctx_->reports.back(), std::string("exception:text of ") + c.error)
          << "the report carries the readable text, the box the key its front end shows";
    } else {
      EXPECT_TRUE(ctx_->boxes.empty());
      std::string folder = VersionFolder(c.next);
      // A finished pre-download has its map under the release's folder and no temporary map left
      // beside it.
      EXPECT_TRUE(fs::exists(base::JoinPath(folder, "predownload_version_map.txt")));
      EXPECT_FALSE(fs::exists(base::JoinPath(folder, "tmp_predownload_version_map.txt")))
          << "a complete pre-download carries no unfinished mark";
      // Only the new release's folder is listed.
      EXPECT_EQ(model_->versions().preDownloadFolders(), std::vector<std::string>{c.next});
      ASSERT_FALSE(ctx_->game_statuses.empty());
      EXPECT_EQ(ctx_->game_statuses.back(), 4) << "the game hears of the finished one";
    }
    // Every case ends with the slot empty, the phase back at 0 and the request cleared.
    EXPECT_EQ(model_->PreDownloadState(), nullptr);
    EXPECT_EQ(model_->preDownload().phase(), 0);
    EXPECT_FALSE(model_->preDownload().requested());
  }
}

TEST_F(PreDownloadStateTest, StoredFilesAreOnePerContentAndVerifiable) {
  struct Case {
    const char* name;
    version::VersionMap next;  // the pre-download map's files
    std::vector<std::string> fetched;
    const char* error;
  };
  const std::string two = Md5Of("alpha two");
  // The same md5 in upper case. The two entries differ in spelling but name one content, and the
  // test expects a single fetch.
  const std::string upper = [&] {
    std::string text = two;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  // Entries with no digest or with a name leaving the folder must stop the run before any transfer
  // is queued.
  const std::array<Case, 3> cases = {{
      {"two names with one content are fetched once",
       {{"data/a.bin", {two, 9}}, {"data/copy.bin", {upper, 9}}},
       {"data/a.bin"},
       ""},
      {"an entry without a digest stops before anything is queued",
       {{"data/a.bin", {two, 9}}, {"data/b.bin", {"", 4}}},
       {},
       "Unverifiable file entry"},
      {"a name leaving the folder is refused",
       {{"../outside.bin", {two, 9}}},
       {},
       "Invalid file name"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    ServeNext(base::ToStyledJson(version::VersionMapToFlatJson(c.next, kV2)));
    StartRequested();
    TickUntilSettled();
    EXPECT_EQ(engine().fetched, c.fetched);
    // Even the entry spelled in upper case is stored under the lower-case md5 in the release's
    // folder.
    for (const auto& t : engine().transfers)
      EXPECT_EQ(t.path, base::JoinPath(VersionFolder(kV2), two)) << "stored under its md5";
    if (*c.error) {
      ASSERT_EQ(ctx_->boxes.size(), 1u);
      EXPECT_NE(ctx_->boxes[0].detail.find(c.error), std::string::npos) << ctx_->boxes[0].detail;
    } else {
      EXPECT_EQ(model_->preDownload().phase(), 5);
      // The content is served only now, after the transfer was queued; finishing writes the stored
      // file.
      engine().served["data/a.bin"] = "alpha two";
      engine().FinishTransfers();
      // Two ticks, the first completing and the second finishing, as the comments say. The slot
      // must then be gone although two names shared the file.
      model_->TickStates();  // complete
      model_->TickStates();  // finish
      EXPECT_EQ(model_->PreDownloadState(), nullptr) << "one stored file ends both entries";
    }
  }
}

// The worker may sleep while the pre-download only waits: for its transfers (which keep the
// engine busy, and so the tick) or for the player's answer to its error dialog. Every step it
// takes itself is due at the next tick.
TEST_F(PreDownloadStateTest, SleepsOnlyWhileItWaits) {
  // The value the model returns when the worker may sleep until some event arrives.
  constexpr int64_t kSleeps = model::kIdleUntilEvent;
  // One run that downloads and one whose release is refused with a dialog.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "an error to show" : "downloads");
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    ServeNext(MapText(kRelease2, fails ? kV1 : kV2));  // kV1: not newer, refused
    StartRequested();
    EXPECT_EQ(model_->StatesIdleForUs(), 0) << "its first question is due";
    if (fails) {
      // Every tick before the box appears must leave the next step due at once.
      for (int i = 0; i < 20 && ctx_->boxes.empty(); ++i) {
        model_->TickStates();
        if (ctx_->boxes.empty()) {
          EXPECT_EQ(model_->StatesIdleForUs(), 0) << "step " << i;
        }
      }
      ASSERT_EQ(ctx_->boxes.size(), 1u);
      // Once the dialog is up, only the player's answer moves it on.
      EXPECT_EQ(model_->StatesIdleForUs(), kSleeps) << "waits for the answer";
      ctx_->boxes[0].on_result(true);
      RunWorker();
      EXPECT_EQ(model_->PreDownloadState(), nullptr);
      continue;
    }
    TickUntilSettled();
    ASSERT_FALSE(engine().transfers.empty());
    // With its transfers queued, the slot itself has nothing due.
    EXPECT_EQ(model_->StatesIdleForUs(), kSleeps) << "waits for its transfers";
    // The content is served only now, so FinishTransfers writes each file and reports success.
    for (const auto& [name, content] : kRelease2) engine().served[name] = content;
    engine().FinishTransfers();
    // The last transfer's answer makes completing due without waiting.
    EXPECT_EQ(model_->StatesIdleForUs(), 0) << "all files done: completing is due";
    model_->TickStates();
    EXPECT_EQ(model_->StatesIdleForUs(), 0) << "finishing is due";
    model_->TickStates();
    EXPECT_EQ(model_->PreDownloadState(), nullptr);
  }
}

// Starting an update check stops a running pre-download at once, and the next background check
// starts it again unless the player had paused it.
TEST_F(PreDownloadStateTest, ANewCheckPausesItAndTheNextBackgroundCheckResumesIt) {
  for (bool paused_by_user : {false, true}) {
    SCOPED_TRACE(paused_by_user ? "paused by the player" : "running");
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    ServeNext(MapText(kRelease2, kV2));
    engine().answers[GatePath()] = {0, R"({"DlcAddr": "https://m/"})"};
    engine().answers["https://m/version_map.txt"] = {0, MapText(kRelease1, kV1)};
    StartRequested();
    TickUntilSettled();
    // One transfer, for data/a.bin, the only file that differs.
    ASSERT_EQ(engine().transfers.size(), 1u);
    EXPECT_EQ(model_->preDownload().phase(), 5);
    // Set while the transfer is still queued.
    model_->preDownload().SetPausedByUser(paused_by_user);
    int cancels = engine().cancels;

    // The slot is stopped by the start alone, before any tick.
    Start(MakePrepareState(*ctx_, 0));  // the update check
    EXPECT_EQ(model_->PreDownloadState(), nullptr);
    EXPECT_EQ(model_->preDownload().phase(), 0);
    // Stopping cancels its queued transfers.
    EXPECT_GT(engine().cancels, cancels) << "its transfers end";
    EXPECT_EQ(Statuses().back(), model::PreDownloadNotice::kStoppedByCheck);
    ASSERT_FALSE(ctx_->game_statuses.empty());
    EXPECT_EQ(ctx_->game_statuses.back(), 2);
    // The request survives the stop only when the player had not paused it, which is what the
    // later resume depends on.
    EXPECT_EQ(model_->preDownload().requested(), !paused_by_user);

    // The check ends in the idle state, whose first background check looks again.
    model_->SetState(nullptr, "test");
    Start(MakeEnterGameState(*ctx_));
    // The first tick of the idle state makes its background check.
    model_->TickStates();
    RunWorker();
    EXPECT_EQ(model_->PreDownloadState() != nullptr, !paused_by_user)
        << "resumed unless the player had paused it";
    if (!paused_by_user) {
      TickUntilSettled();
      // The same URL a second time, once before the stop and once after the resume.
      EXPECT_EQ(engine().fetched, (std::vector<std::string>{"data/a.bin", "data/a.bin"}))
          << "the same file again: the engine resumes it from its record";
    }
  }
}

// ---- The update takes files over from the pre-download --------------------------------------

TEST_F(FlowStatesTest, UpdateTakesVerifiedFilesOverFromThePreDownload) {
  // Files the pre-download already stored are moved into the update folder instead of being
  // fetched, provided their content matches the map.
  struct Case {
    const char* name;
    const char* stored;  // content stored under the md5 of "alpha two" ("" none)
    bool partial;        // with a resume record beside it
    bool copy_entry;     // a second name with the same content
    bool upper_case_map;
    std::vector<std::string> fetched;
  };
  const std::array<Case, 6> cases = {{
      {"complete and intact", "alpha two", false, false, false, {}},
      {"the map writes its md5 in upper case", "alpha two", false, false, true, {}},
      {"two names share the stored file", "alpha two", false, true, false, {}},
      {"damaged: fetched again, never put in place",
       "alpha 2wo",
       false,
       false,
       false,
       {"data/a.bin"}},
      {"partial: resumed from its record", "alpha", true, false, false, {"data/a.bin"}},
      {"nothing stored", "", false, false, false, {"data/a.bin"}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    model_->versions().SetLatestGameVersion(kV2);
    // The pre-download check is turned off in the gate settings, yet the take-over is still
    // expected to run.
    model_->gate().SetPreDlcCheck(false);  // the check is made whatever the gate says
    std::string md5 = Md5Of("alpha two");
    std::string map_md5 = md5;
    // The map spells the md5 in upper case while the stored file is named with the lower-case md5
    // from Md5Of.
    if (c.upper_case_map)
      for (char& ch : map_md5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    version::VersionMap& update = model_->VersionVariable(vars::kUpdateGame);
    update["data/a.bin"] = {map_md5, 9};
    if (c.copy_entry) update["data/copy.bin"] = {map_md5, 9};
    std::string folder = base::JoinPath(model_->PreDownloadFolder(), kV2);
    version::CreateDirectoryChain(folder);
    // The stored file is named by the md5 of "alpha two" and holds the case's content, which may
    // be damaged or incomplete.
    if (*c.stored) base::WriteFileAtomically(base::JoinPath(folder, md5), c.stored);
    // A ".cfg" beside the stored file is the resume record the partial case expects to travel with
    // the file.
    if (c.partial) base::WriteFileAtomically(base::JoinPath(folder, md5 + ".cfg"), "{}");
    engine().probes[std::string("patchs/") + kV1 + "/KELP.exe.patch"] = true;

    Start(MakeDownloadFilesState(*ctx_, 1));
    // The stored files are taken over by the ticks that follow.
    for (int i = 0; i < 5 && Current() == kDownloadFilesState; ++i) model_->TickStates();
    // A matching stored file is taken over and not fetched. A damaged, partial or missing one is
    // fetched as data/a.bin.
    EXPECT_EQ(engine().fetched, c.fetched);
    std::string staged = base::JoinPath(model_->UpdateFolder(), "data/a.bin");
    if (c.fetched.empty()) {
      std::string text;
      EXPECT_TRUE(base::ReadWholeFile(staged, &text));
      EXPECT_EQ(text, "alpha two");
      if (c.copy_entry) {
        EXPECT_TRUE(
            base::ReadWholeFile(base::JoinPath(model_->UpdateFolder(), "data/copy.bin"), &text));
        EXPECT_EQ(text, "alpha two");
      }
      // 9 bytes per entry, so 18 when two names share the stored file. The total and done figures
      // must both be the batch's bytes.
      const int64_t bytes = c.copy_entry ? 18 : 9;
      EXPECT_EQ(LastBytesNotice(), (std::pair<int64_t, int64_t>{bytes, bytes}))
          << "the taken-over bytes are the batch's, all done";
      EXPECT_EQ(engine().DoneBytes(), bytes);
      // Everything came from the pre-download, so the state moves on to apply.
      EXPECT_EQ(Current(), kApplyUpdateState) << "nothing left to download";
    } else if (c.partial) {
      // The record moved beside the staged file, so the engine can resume from it.
      EXPECT_TRUE(fs::exists(staged + ".cfg")) << "the record came along";
    } else {
      // The damaged content must not stay staged under the file's name.
      EXPECT_FALSE(fs::exists(staged)) << "a file failing its md5 is not left staged";
    }
  }
}

// A large release is taken over a bounded number of bytes per tick, with its progress; whatever
// interrupts it, every stored file is either still in the pre-download folder or in the update
// folder with its right content, and a damaged one is fetched instead.
TEST_F(FlowStatesTest, TakeOverIsSpreadAcrossTicksAndSafeToInterrupt) {
  // Each big file is 1.5 times the per-tick budget K. The release is three big files, one damaged
  // big file and 5 bytes, so 6K + 5 bytes, and at least 6 ticks are needed.
  const int64_t big = kTakeOverBytesPerTick + kTakeOverBytesPerTick / 2;
  struct Stored {
    std::string name;
    std::string content;
    bool damaged;  // stored with other bytes than its md5 says
    std::string md5;
  };
  std::vector<Stored> files;
  for (int i = 0; i < 3; ++i)
    files.push_back({"data/big" + std::to_string(i) + ".bin",
                     std::string(static_cast<size_t>(big), static_cast<char>('a' + i)), false, ""});
  // Stored with one byte in the middle changed to 'y', while its md5 is that of the intended
  // content.
  files.push_back({"data/damaged.bin", std::string(static_cast<size_t>(big), 'x'), true, ""});
  files.push_back({"data/small.bin", "small", false, ""});
  int64_t total = 0;
  for (Stored& f : files) {
    total += static_cast<int64_t>(f.content.size());
    f.md5 = Md5Of(f.content);
  }

  // Each round runs the update to its end; an interrupted one (an update check ends the batch)
  // is started again over what it left.
  for (int interrupt_after : {2, 5, -1}) {
    SCOPED_TRACE(interrupt_after < 0 ? std::string("not interrupted")
                                     : "interrupted after tick " + std::to_string(interrupt_after));
    TearDown();
    SetUp();
    Install(kRelease1, kV1);
    model_->versions().SetLatestGameVersion(kV2);
    ctx_->step = kTakeOverProgressMs;  // every tick may send its progress
    std::string folder = base::JoinPath(model_->PreDownloadFolder(), kV2);
    version::CreateDirectoryChain(folder);
    version::VersionMap& update = model_->VersionVariable(vars::kUpdateGame);
    // Not pre-downloaded, so it is queued as soon as the state starts.
    update["data/fresh.bin"] = {Md5Of("fresh"), 5};  // not pre-downloaded
    engine().served["data/fresh.bin"] = "fresh";
    for (const Stored& f : files) {
      const std::string& md5 = f.md5;
      update[f.name] = {md5, static_cast<int32_t>(f.content.size())};
      std::string stored = f.content;
      if (f.damaged) stored[stored.size() / 2] = 'y';
      base::WriteFileAtomically(base::JoinPath(folder, md5), stored);
      engine().served[f.name] = f.content;
    }
    engine().probes[std::string("patchs/") + kV1 + "/KELP.exe.patch"] = true;
    // Every stored file is in exactly one place, and in the update folder only whole and right.
    auto expect_in_one_place = [&](int tick) {
      for (const Stored& f : files) {
        std::string source = base::JoinPath(folder, f.md5);
        std::string staged = base::JoinPath(model_->UpdateFolder(), f.name);
        std::string text;
        if (base::ReadWholeFile(staged, &text)) {
          EXPECT_EQ(text, f.content) << f.name << " at tick " << tick;
          EXPECT_FALSE(fs::exists(source)) << f.name << " at tick " << tick;
        } else if (!f.damaged) {
          EXPECT_TRUE(fs::exists(source)) << f.name << " lost at tick " << tick;
        }
      }
    };

    Start(MakeDownloadFilesState(*ctx_, 1));
    EXPECT_EQ(engine().fetched, std::vector<std::string>{"data/fresh.bin"})
        << "what was not pre-downloaded is queued at once";
    // The first byte notice counts the whole batch (6K + 5 plus fresh.bin's 5) with nothing done
    // yet.
    EXPECT_EQ(LastBytesNotice(), (std::pair<int64_t, int64_t>{total + 5, 0}));
    expect_in_one_place(0);
    int ticks = 0;
    std::set<std::string> checked;
    for (bool restarted = false; Current() == kDownloadFilesState && ticks < 100;) {
      // Interrupts once only; `restarted` keeps the next pass from doing it again.
      if (ticks == interrupt_after && !restarted) {
        model_->SetState(nullptr, "an update check");
        expect_in_one_place(ticks);
        // The next batch hands what is already in place to the engine, which checks it there.
        for (const Stored& f : files)
          if (fs::exists(base::JoinPath(model_->UpdateFolder(), f.name))) checked.insert(f.name);
        restarted = true;
        Start(MakeDownloadFilesState(*ctx_, 1));
      }
      const int64_t before = engine().DoneBytes();
      model_->TickStates();
      ++ticks;
      expect_in_one_place(ticks);
      if (Current() != kDownloadFilesState) break;
      // No tick takes over more than the per-tick budget.
      EXPECT_LE(engine().DoneBytes() - before, kTakeOverBytesPerTick) << "tick " << ticks;
      if (ticks == 1) {
        // After the first tick, progress already reports exactly one budget's worth done.
        EXPECT_EQ(LastBytesNotice().second, kTakeOverBytesPerTick) << "progress as it goes";
      }
      // Finishes this tick's transfers, so fetched files land before the next tick's check.
      engine().FinishTransfers();
    }
    EXPECT_EQ(Current(), kApplyUpdateState);
    // With the numbers above, at least 6 ticks.
    EXPECT_GE(ticks, static_cast<int>(total / kTakeOverBytesPerTick)) << "spread over ticks";
    // Every fetch is for fresh.bin, the damaged file, or a file that was already staged when the
    // batch was interrupted.
    for (const std::string& url : engine().fetched)
      EXPECT_TRUE(url == "data/fresh.bin" || url == "data/damaged.bin" || checked.count(url))
          << url << " fetched";
    EXPECT_NE(std::find(engine().fetched.begin(), engine().fetched.end(), "data/damaged.bin"),
              engine().fetched.end())
        << "the damaged one is fetched again";
    // In the end every stored file is staged with its intended content, the damaged one included.
    for (const Stored& f : files) {
      std::string text;
      EXPECT_TRUE(base::ReadWholeFile(base::JoinPath(model_->UpdateFolder(), f.name), &text));
      EXPECT_EQ(text, f.content) << f.name;
    }
  }
}

// ---- The launcher restart question ------------------------------------------------------------

TEST_F(FlowStatesTest, RestartQuestionOnlyWhenAStagedLauncherCanBeApplied) {
  // The restart question shows only when the context can apply a staged launcher; otherwise it
  // stays pending for later.
  for (bool can_apply : {false, true}) {
    SCOPED_TRACE(can_apply ? "finisher present" : "no finisher");
    TearDown();
    SetUp();
    ctx_->can_apply_staged_launcher = can_apply;
    // Both flags are set before the idle state starts, so its entry already sees a pending
    // question.
    model_->launcherUpdate().SetReplaceExecutable(true);
    model_->launcherUpdate().SetPromptPending(true);
    Start(MakeEnterGameState(*ctx_));
    if (!can_apply) {
      EXPECT_TRUE(ctx_->boxes.empty());
      // The prompt stays pending without a dialog, to be asked when it can be answered.
      EXPECT_TRUE(model_->launcherUpdate().promptPending()) << "the question stays pending";
      continue;
    }
    ASSERT_EQ(ctx_->boxes.size(), 1u);
    EXPECT_EQ(ctx_->boxes[0].content_key, "STRING_UPDATE_LAUNCHER");
    ctx_->boxes[0].on_result(true);
    // Yes applies the staged launcher, with replace set to true.
    EXPECT_EQ(ctx_->applied_launcher, std::vector<bool>{true});
    // Once applied, the replace flag is cleared.
    EXPECT_FALSE(model_->launcherUpdate().replaceExecutable());
  }
}

}  // namespace
}  // namespace flow
