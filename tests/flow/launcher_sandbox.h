// A sandbox for end-to-end runs of the built launcher: a fresh launcher folder holding a copy of
// launcher.exe, a private web server on 127.0.0.1 (TLS, ranges; nginx with HTTP/2 unless the
// fixture names another) serving the gate answer and the releases made with launcher-publish, and
// the stand-in game KELP.exe, which records how it was started. Every test of the update flow and
// of the install's safety derives its fixture from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "nginx_server.h"
#include "test_process.h"

namespace flow_e2e {

inline constexpr char kV1[] = "10077_1_0";
inline constexpr char kV2[] = "10077_1_1";
inline constexpr int64_t kSegment = 32 * 1048576;
// Over one 32 MiB segment, so it travels as two ranges.
inline constexpr int64_t kBigSize = 40 * 1048576 + 4321;
inline constexpr char kBigName[] = "KELP_Data/StreamingAssets/world.bundle";
inline constexpr char kAssembly[] = "KELP_Data/Managed/Assembly.dll";
inline constexpr char kNewModule[] = "KELP_Data/Managed/New.dll";
inline constexpr char kResources[] = "KELP_Data/Resources/res.bin";
inline constexpr char kReadme[] = "readme.txt";
// A blocking request tries each base URL this many times before the next.
inline constexpr int kAttemptsPerUrl = 3;

// The md5 of a file, or a text no md5 equals when it cannot be read.
std::string Md5(const std::string& path);
bool Contains(const std::string& text, const std::string& part);
// A 127.0.0.1 port nobody listens on: bound for a moment, then released.
int ClosedPort();
// Flips bytes in the middle of a file without changing its size.
void Damage(const std::string& path);

struct LauncherRun {
  int exit_code = -1;
  std::string output;
  // The error stream, when the run kept it apart from `output`.
  std::string errors;
  // Requests the mirror served during this run only.
  std::vector<test_fixtures::ServedRequest> requests;
  // The launcher's peak resident memory (KiB) and how long the run took.
  int64_t peak_kib = 0;
  double seconds = 0;

  int64_t Bytes(const std::string& path) const;
  // Requests that delivered file content (the patch probe asks for the first byte only).
  int Fetches(const std::string& path) const;
  int Count(const std::string& path) const;
  std::vector<std::string> Ranges(const std::string& path) const;
};

// The player's output holds `parts` in this order and nothing internal: no language key, no
// bracketed tag, no window talk.
void ExpectReadable(const LauncherRun& run, const std::vector<std::string>& parts);

// Members are public so that tables of scenes (free functions) can drive a sandbox.
class LauncherSandbox : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // setting.json: the gate, the address echo and the telemetry endpoints, all on 127.0.0.1.
  // `allow_http` for a gate on the plain-http fault mirror.
  void WriteSettings(const std::string& gate_url, bool allow_http = false);
  // Release folder `name`: KELP.exe (the stand-in game, with `exe_tail` extra bytes so a
  // release can change it), three small files and, when asked, the big one.
  std::string MakeRelease(const std::string& name, bool big = false, int exe_tail = 0);
  // The next release from `from`: every named file changed a little (a patch stays small), and
  // the new module added.
  std::string DeriveRelease(const std::string& from, const std::string& name,
                            const std::vector<std::string>& changed, bool exe_changes);
  // Publishes a release to mirror/game (replacing the one served before) and serves its gate
  // answer for get/urls.
  void Publish(const std::vector<std::string>& options);
  // Publishes release kV1 with the big file and caps the download speed at
  // `kilobytes_per_second` (10000: about 2 MB/s per transfer), so that its install lasts long
  // enough to act in its middle. The release folder.
  std::string PublishBigReleaseCapped(int kilobytes_per_second = 10000);
  // Runs launcher.exe with `args` until it ends. `env` is added for this run only.
  LauncherRun RunLauncher(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          std::chrono::seconds limit = std::chrono::seconds(60),
                          bool split_errors = false);
  // What a player sees: stdout alone, stderr apart.
  LauncherRun RunLauncherSplit(const std::vector<std::string>& args);
  // Starts launcher.exe with `args`; its output goes to `output_` (its errors too, unless
  // `split_errors` sends them to `output_` + ".err"). The pid.
  int StartLauncher(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}, bool split_errors = false);
  // Installs the release served now without starting the game.
  void InstallWithoutPlaying(const std::string& release);
  // Every file of the release is in `folder` with its content and the served map is the local
  // one there.
  void ExpectInstalledIn(const std::string& folder, const std::string& release);
  // The same in the game folder, and no unfinished update is left.
  void ExpectInstalled(const std::string& release);
  // The stand-in game's record of its start in `folder`, waited for (the launcher may end
  // before the game has written it).
  Json::Value WaitForGameRun(const std::string& folder);
  // Whether the game was started in the game folder; asked once the launcher has ended, so the
  // flow is over. A start returns only after the game's program is loaded, so a game the
  // launcher started is either still running KELP.exe or has already written its record.
  bool GameWasStarted();
  void ExpectGameStartedWithTheInstalledMap();
  // Publishes a release with the big file, starts a slowed install, kills the launcher by
  // SIGKILL in the middle of the big file and runs it again: the second run fetches exactly the
  // ranges the resume record lists, and the server sends the big file about once in all.
  void ExpectKilledDownloadResumesWithTheMissingRangesOnly();

  test_fixtures::ScratchDir scratch_;
  // The server SetUp starts; a fixture that runs on another one names it in its constructor.
  std::string server_name_ = "nginx";
  test_fixtures::WebServer server_;
  std::string launcher_, game_, update_, mirror_, releases_, url_, output_;
  int runs_ = 0;
  int game_pid_ = -1;
};

}  // namespace flow_e2e
