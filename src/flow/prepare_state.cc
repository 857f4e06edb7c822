// PrepareState: the first state of both flows. Its Enter learns the public address (launcher
// flow, once per process), ends a running pre-download, loads the local map or queues the local
// files for hashing, and asks the gate; its first Tick hashes and moves on.
#include <filesystem>
#include <set>

#include "base/file_io.h"
#include "base/json.h"
#include "flow/flow_state.h"
#include "flow/folder_hash.h"
#include "flow/gate_protocol.h"
#include "flow/pre_download.h"
#include "version/file_utils.h"

namespace flow {
namespace {

// Bodies of up to this many bytes go into the failure detail as they are; SavedDetail writes
// longer ones to a file and names that file instead.
constexpr size_t kMaxInlineDetail = 128;

// Does all of its asking in Enter, so result is already 1 or -1 when the first Tick runs. Tick
// hashes whatever Enter queued and only then switches, so the local map is complete before the
// next state compares it with the remote one.
class PrepareState : public FlowState {
 public:
  PrepareState(FlowContext& ctx, int mode) : FlowState(ctx, mode) {}
  int Id() const override { return kPrepareState; }

  void Enter(model::State*) override {
    auto& m = Model();
    // Only the launcher flow (mode 0) looks the address up, and only while none is stored, so
    // later runs in the same process reuse the stored one.
    if (mode == 0 && m.gate().publicIp().empty()) LookUpPublicAddress();
    // The running pre-download is ended before the local map is loaded or any local file is queued
    // for hashing.
    InterruptPreDownload(ctx());
    Notify(model::event::StateBegan{});
    // Cleared so that a re-entered state never hashes or counts a queue left from an earlier run.
    hash_queue_.clear();
    total_ = 0;
    if (mode)
      PrepareGame();
    else
      PrepareLauncher();
    // ReadGameAnswer and ReadLauncherAnswer each start by setting -1 and raise it to 1 only on a
    // usable answer.
    result = 0;
    // The game flow reads the launcher flow's gate answer instead of asking again when it is
    // fresh and answers the same question; the launcher flow asks, and keeps a usable answer.
    ReleaseLookup lookup = Lookup();
    GateReply reply = lookup.AskGate(mode ? KeptGate::kTake : KeptGate::kDrop);
    if (mode) {
      ReadGameAnswer(reply);
      return;
    }
    ReadLauncherAnswer(reply);
    // Only an answer the launcher flow accepted (result 1, which needs "DlcAddr") is kept, so the
    // game flow never takes one this flow rejected.
    if (result == 1) lookup.KeepGateAnswer(reply);
  }

  void Tick() override {
    HashQueuedFiles();
    if (result >= 1) {
      // Only ReadGameAnswer sets got_remote_map_, so the launcher flow always goes on to fetch the
      // remote map.
      if (got_remote_map_)
        SwitchTo(MakeCheckVersionState(ctx(), mode), "gate answered with the remote map");
      else
        SwitchTo(MakeRequestRemoteState(ctx(), mode), "gate answered");
    } else if (result < 0) {
      SwitchOnFailure();
    }
  }

  void Exit(model::State*) override {
    hash_queue_.clear();
    total_ = 0;
  }

 private:
  // The callback writes into a local captured by reference, so the answer is used only when the
  // engine calls it before Fetch returns.
  void LookUpPublicAddress() {
    auto& m = Model();
    std::string url = m.PublicIpUrl();
    std::string answer;
    if (!url.empty()) {
      Requests().Fetch({download::FetchPurpose::kRequest, url, "", Id(),
                        [&answer](int, const download::FetchAnswer& a) {
                          if (a.code == 0 && a.data)
                            answer = RemoveWhiteSpace(std::string(a.data, a.length));
                        }});
    }
    // The host's own IPv4 address is used when no URL is configured, the fetch fails, or the body
    // is only white space.
    m.gate().SetPublicIp(answer.empty() ? ctx().HostIpv4Address() : answer);
    ctx().ReportLauncherDetail("13");
    ctx().ReportAttribution("click_launch_start_open");
  }

  void PrepareLauncher() {
    auto& m = Model();
    version::CreateDirectoryChain(m.UpdateFolder());
    version::CreateDirectoryChain(m.ExceptionFolder());
    base_folder_ = m.LauncherFolder();
    // Reset here; CheckVersionState sets -1 when it deletes the resource package.
    m.flags().SetResourcePackageChanged(0);
    version::VersionMap& local = Var(LocalVar());
    std::string error;
    // When no local map can be loaded, the listed files and the whole cef folder are queued for
    // hashing, and total_ records the count as the progress denominator.
    if (!version::LoadVersionMap(MapPath(), &local, &error)) {
      for (const char* name : {"resources.zip", "SourceHanSansCNRegular.ttf",
                               "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"})
        hash_queue_.push_back(base::JoinPath(base_folder_, name));
      ListFilesRecursively(base::JoinPath(base_folder_, "cef"), {}, &hash_queue_);
      total_ = hash_queue_.size();
    }
    version::FileDigest digest;
    // The launcher executable is hashed on every run and overwrites any entry the map holds, so
    // its entry reflects the file on disk.
    if (version::FileMd5(base::JoinPath(base_folder_, "launcher.exe"), &digest)) {
      local["launcher.exe"] = {digest.md5, digest.size};
    }
  }

  void PrepareGame() {
    auto& m = Model();
    const std::string& game = m.GameFolder();
    std::error_code ec;
    // A file is copied to its spaced name only when the underscored one is a regular file and the
    // spaced one does not exist yet, so an existing spaced file is never replaced.
    for (const auto& [underscored, spaced] : m.config().fileNameAliases()) {
      std::string from = base::JoinPath(game, underscored);
      std::string to = base::JoinPath(game, spaced);
      if (std::filesystem::is_regular_file(from, ec) && !std::filesystem::exists(to, ec))
        version::CopyFileReplacing(from, to);
    }
    base_folder_ = game;
    version::VersionMap& local = Var(LocalVar());
    // Cleared before parsing and again after a failed parse, so a half-read map never mixes with
    // hashed entries.
    local.clear();
    std::string text;
    std::string error;
    if (!base::ReadWholeFile(MapPath(), &text) || !version::ParseVersionMap(text, &local, &error)) {
      local.clear();
      // Without a readable map, every game file is queued except those under the listed folders.
      ListFilesRecursively(game, {"save", "update", "exception", "cef_temp"}, &hash_queue_);
      total_ = hash_queue_.size();
    }
    // Reset because Tick picks the next state by it; ReadGameAnswer sets it only after parsing the
    // embedded map.
    got_remote_map_ = false;
  }

  // Hashes everything queued in this one tick, on every core, with progress notices up to 90%.
  void HashQueuedFiles() {
    if (hash_queue_.empty()) return;
    std::vector<std::string> paths;
    paths.swap(hash_queue_);
    // Notices go out only when the whole percent changes. For example, with total_ 200 and 100
    // files done, 90*100/200 gives 45. total_ is non-zero here because it was set together with
    // the now non-empty queue.
    int last_percent = -1;
    auto digests = HashFiles(paths, [&](size_t done) {
      int percent =
          static_cast<int>(90.0 * static_cast<double>(done) / static_cast<double>(total_));
      if (percent != last_percent) {
        last_percent = percent;
        Notify(model::event::StageProgress{percent});
      }
    });
    version::VersionMap& local = Var(LocalVar());
    // The prefix counts the separator after the base folder. With base "C:/game" (7 characters),
    // prefix is 8 and "C:/game/data/a.pak" is keyed "data/a.pak". Files that failed to hash, or
    // paths no longer than the prefix, are skipped.
    size_t prefix = base_folder_.size() + 1;
    for (size_t i = 0; i < paths.size(); ++i) {
      if (!digests[i] || paths[i].size() <= prefix) continue;
      local[paths[i].substr(prefix)] = {digests[i]->md5, digests[i]->size};
    }
  }

  void ReadLauncherAnswer(const GateReply& reply) {
    auto& m = Model();
    // Options read before the "DlcAddr" check are applied even when the answer is then refused.
    result = -1;
    if (!reply.answered() || !reply.answer.has_others) return;
    // The launcher's options and addresses are inside "Others".
    const Json::Value& others = reply.answer.others;
    const Json::Value& patch = others["PatchOption"];
    // An integer, or a double with a whole value, is accepted; any other type leaves the patch
    // option as it was.
    if (patch.isInt() || (patch.isDouble() && patch.isConvertibleTo(Json::intValue)))
      m.gate().SetPatchOption(patch.asInt());
    bool flag = false;
    if (base::GetBool(others, "UseWebExtraParam", &flag)) m.gate().SetUseWebExtraParam(flag);
    if (base::GetBool(others, "DeleteLogTXT", &flag)) m.gate().SetDeleteLogTxt(flag);
    if (base::GetBool(others, "PreDlcCheck", &flag)) m.gate().SetPreDlcCheck(flag);
    if (others.isMember("TransToGame"))
      base::WriteJsonFile(base::JoinPath(m.SaveFolder(), "TransToGame"), others["TransToGame"]);
    if (!others.isMember("DlcAddr")) return;
    // Reset first so that an answer without "ForceUpdateLauncher" means not forced.
    m.launcherUpdate().SetForced(false);
    Mirrors().SetResourceUrls(AddressList(others["DlcAddr"]));
    std::string activity;
    if (base::GetString(others, "ActivityAddr", &activity)) m.gate().SetActivityAddr(activity);
    if (others.isMember("ForceUpdateLauncher")) {
      const Json::Value& force = others["ForceUpdateLauncher"];
      // A string, number or bool that renders as non-empty text forces the update; an empty
      // string, an array, an object or null does not.
      std::string as_text = force.isString()                        ? force.asString()
                            : (force.isNumeric() || force.isBool()) ? force.asString()
                                                                    : std::string();
      m.launcherUpdate().SetForced(!as_text.empty());
    }
    result = 1;
  }

  void ReadGameAnswer(const GateReply& reply) {
    result = -1;
    // Transport failure, unreadable answer and missing "DlcAddr" each fail with their own text;
    // the last two carry the body, or the file it was saved to.
    if (reply.failed()) {
      Fail(reply.code, "Request Failed:" + reply.error, reply.url);
      return;
    }
    if (!reply.answered()) {
      Fail(0, "Parse Failed:" + reply.error, SavedDetail(reply.body));
      return;
    }
    const GateAnswer& answer = reply.answer;
    if (!answer.has_dlc_addr) {
      Fail(0, "Invalid DlcAddr", SavedDetail(reply.body));
      return;
    }
    Mirrors().SetResourceUrls(answer.dlc);
    version::ReleaseMap remote;
    std::string map_error;
    // An unparseable embedded map is not a failure: result still becomes 1, and Tick then fetches
    // the map by itself through RequestRemoteState.
    if (answer.has_map && version::ParseReleaseMap(answer.map_text, &remote, &map_error)) {
      Var(RemoteVar()) = std::move(remote.files);
      // The release the map describes, as the map fetch would record it: the apply list and
      // the pre-download take-over are stamped with it.
      if (!remote.version.empty()) Model().versions().SetLatestGameVersion(remote.version);
      // The map is promoted to the local one once the update is applied.
      base::WriteFileAtomically(TempMapPath(), answer.map_text);
      got_remote_map_ = true;
    }
    result = 1;
  }

  // Long answers go to exception/response.txt; the dialog then names that file.
  std::string SavedDetail(const std::string& body) {
    // At or below the limit, the body is shown inline.
    if (body.size() <= kMaxInlineDetail) return body;
    std::string saved = base::JoinPath(Model().ExceptionFolder(), "response.txt");
    version::CreateParentFolders(saved);
    base::WriteFileAtomically(saved, body);
    return "The information has been saved to file:exception/response.txt";
  }

  // Filled by PrepareLauncher or PrepareGame in Enter and emptied by swapping it out in
  // HashQueuedFiles.
  std::vector<std::string> hash_queue_;
  // The queue size when it was filled, so progress still counts against it after the swap.
  size_t total_ = 0;
  // Hashed paths become map keys by dropping this folder and one separator.
  std::string base_folder_;
  bool got_remote_map_ = false;
};

}  // namespace

std::unique_ptr<model::State> MakePrepareState(FlowContext& ctx, int mode) {
  return std::make_unique<PrepareState>(ctx, mode);
}

}  // namespace flow
