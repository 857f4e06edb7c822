// The sandbox's folders, servers and runs; see launcher_sandbox.h.
#include "launcher_sandbox.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "version/file_utils.h"

namespace flow_e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_fixtures::ReadFileText;
using test_fixtures::WriteFileText;
using test_fixtures::WriteRandomFile;

// Returns a text naming the path when the file cannot be hashed, so an unreadable file never
// compares equal to the md5 of a readable one, or to an unreadable file at another path.
std::string Md5(const std::string& path) {
  version::FileDigest digest;
  return version::FileMd5(path, &digest) ? digest.md5 : "(unreadable " + path + ")";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Binds a loopback socket to port 0 so the kernel picks a free port, reads the chosen number back
// and closes the socket, leaving nothing listening there. Yields 0 when the bind or the lookup
// fails.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Inverts up to 16 bytes starting at the middle of the file, e.g. bytes 100000 to 100015 of a
// 200000-byte file, or bytes 5 to 9 of a 10-byte one; an empty file is written back unchanged.
void Damage(const std::string& path) {
  std::string bytes = ReadFileText(path);
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16 && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(~bytes[i]);
  WriteFileText(path, bytes);
}

// Sums the bytes of every logged request for the path, whatever its status, so cut or refused
// answers count too.
int64_t LauncherRun::Bytes(const std::string& path) const {
  int64_t total = 0;
  for (const auto& r : requests)
    if (r.path == path) total += r.bytes;
  return total;
}

// Counts only 200 and 206 answers, and leaves out requests for the single range bytes=0-0, so a
// one-byte look at the file is not taken for a download.
int LauncherRun::Fetches(const std::string& path) const {
  int count = 0;
  for (const auto& r : requests)
    count += r.path == path && (r.status == 200 || r.status == 206) && r.range != "bytes=0-0";
  return count;
}

// Every logged request for the path, whatever its status or range.
int LauncherRun::Count(const std::string& path) const {
  int count = 0;
  for (const auto& r : requests) count += r.path == path;
  return count;
}

// The range of each request for the path, in log order and with repeats kept, so callers can
// detect a range asked for twice.
std::vector<std::string> LauncherRun::Ranges(const std::string& path) const {
  std::vector<std::string> ranges;
  for (const auto& r : requests)
    if (r.path == path) ranges.push_back(r.range);
  return ranges;
}

// Order matters: the server must run before url_ is known, launcher.exe must be copied before
// make_version can run, and make_version must have written its map before that map is copied to
// the mirror.
void LauncherSandbox::SetUp() {
  // Boxes are answered by the console flags alone, never by whoever sits at a terminal.
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  ASSERT_FALSE(scratch_.path().empty());
  launcher_ = scratch_.Join("launcher");
  game_ = launcher_ + "/Saltmarch Game";
  update_ = launcher_ + "/update";
  mirror_ = scratch_.Join("mirror");
  releases_ = scratch_.Join("releases");
  std::string runtime = scratch_.Join("runtime");
  for (const auto& folder :
       {launcher_ + "/save", mirror_ + "/get", mirror_ + "/launcher", releases_, runtime})
    fs::create_directories(folder);
  // Restricts the runtime folder to its owner, as the XDG base directory rules require of
  // XDG_RUNTIME_DIR.
  fs::permissions(runtime, fs::perms::owner_all);
  fs::copy_file(LAUNCHER_EXE_PATH, launcher_ + "/launcher.exe");

  // Everything per user lives in the sandbox: instance socket, named locks, autostart.
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", scratch_.Join("config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", scratch_.Join("data").c_str(), 1);
  ::setenv("HOME", scratch_.path().c_str(), 1);
  ::setenv("LANG", "C.UTF-8", 1);
  // Removes host settings that would otherwise leak into every launcher the test starts and change
  // its behaviour.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES", "USERPROFILE",
                           "LD_PRELOAD", "LOW_DISK_FREE_BYTES"})
    ::unsetenv(name);
  // A library every process the test starts runs with, named on purpose (for example a clock
  // shift that makes the machine look booted a minute ago); a stray LD_PRELOAD never reaches
  // the launcher.
  if (const char* preload = std::getenv("SANDBOX_PRELOAD"); preload && *preload)
    ::setenv("LD_PRELOAD", preload, 1);
  // The stand-in game records its start and ends at once unless a test holds it.
  ::setenv("FAKE_GAME_HOLD_MS", "0", 1);

  // The run cannot go on without the mirror being served, hence a fatal assertion.
  ASSERT_TRUE(server_.Start(mirror_, server_name_)) << server_name_ << " did not start";
  url_ = server_.base_url();
  // The launcher's own files as served: exactly this build, so the launcher flow finds itself
  // current.
  ASSERT_EQ(test_fixtures::RunProcess({launcher_ + "/launcher.exe", "make_version", "1.0.0"},
                                      scratch_.Join("make_version.txt")),
            0);
  // make_version wrote this map beside launcher.exe in the launcher folder; serving the same file
  // makes the served launcher match the one under test.
  fs::copy_file(launcher_ + "/launcher_version_map.txt",
                mirror_ + "/launcher/launcher_version_map.txt");
  WriteFileText(mirror_ + "/ip", "127.0.0.1\n");
  WriteFileText(mirror_ + "/pre_download", "{}");
  // Points the launcher's gate at the sandbox server's root.
  WriteSettings(url_ + "/");
}

// Only a game whose pid a test recorded is stopped here.
void LauncherSandbox::TearDown() {
  if (game_pid_ > 0) test_fixtures::KillProcess(game_pid_);
}

// Every reporting URL points at the /ip file, so no request leaves the sandbox server. Plain HTTP
// is allowed only when a test asks for it.
void LauncherSandbox::WriteSettings(const std::string& gate_url, bool allow_http) {
  Json::Value settings;
  settings["GateURLs"].append(gate_url);
  if (allow_http) settings["AllowHttp"] = true;
  settings["CaFile"] = server_.ca_file();
  settings["PublicIpURL"] = url_ + "/ip";
  settings["TrackURL"] = url_ + "/ip";
  settings["AttributionURL"] = url_ + "/ip";
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/setting.json", settings));
}

// Fixed seeds give every release made with the same arguments identical bytes; exe_tail appends
// 0x5a bytes so a release can differ only in its executable, and big adds the kBigName file of
// kBigSize bytes.
std::string LauncherSandbox::MakeRelease(const std::string& name, bool big, int exe_tail) {
  std::string folder = releases_ + "/" + name;
  fs::create_directories(folder);
  std::string exe = ReadFileText(FAKE_GAME_PATH);
  exe += std::string(static_cast<size_t>(exe_tail), '\x5a');
  WriteFileText(folder + "/KELP.exe", exe);
  // The fake game must be executable for the launcher to start it.
  fs::permissions(folder + "/KELP.exe", fs::perms::owner_all);
  WriteRandomFile(folder + "/" + kAssembly, 200000, 1);
  WriteRandomFile(folder + "/" + kResources, 65536, 2);
  WriteRandomFile(folder + "/" + kReadme, 3000, 3);
  if (big) WriteRandomFile(folder + "/" + kBigName, kBigSize, 4);
  return folder;
}

// Starts from a full copy of `from`, flips bytes in the middle of each listed file, optionally
// lengthens KELP.exe by 777 bytes, and always adds kNewModule, so the derived release always holds
// at least one file the source lacks.
std::string LauncherSandbox::DeriveRelease(const std::string& from, const std::string& name,
                                           const std::vector<std::string>& changed,
                                           bool exe_changes) {
  std::string folder = releases_ + "/" + name;
  fs::copy(from, folder, fs::copy_options::recursive);
  for (const auto& file : changed) Damage(folder + "/" + file);
  if (exe_changes) {
    std::string exe = ReadFileText(folder + "/KELP.exe") + std::string(777, '\x33');
    WriteFileText(folder + "/KELP.exe", exe);
  }
  WriteRandomFile(folder + "/" + kNewModule, 20000, 5);
  return folder;
}

// The previous publish output is removed first so patches or maps of an earlier layout are never
// served alongside the new ones.
void LauncherSandbox::Publish(const std::vector<std::string>& options) {
  std::error_code ignored;
  fs::remove_all(mirror_ + "/game", ignored);
  std::vector<std::string> argv = {LAUNCHER_PUBLISH_PATH, "release",        "--out",
                                   mirror_ + "/game",     "--flat",         "--resource-url",
                                   url_ + "/game/",       "--launcher-url", url_ + "/launcher/"};
  argv.insert(argv.end(), options.begin(), options.end());
  // On failure the publisher's own log is shown.
  ASSERT_EQ(test_fixtures::RunProcess(argv, scratch_.Join("publish.txt")), 0)
      << ReadFileText(scratch_.Join("publish.txt"));
  // The gate answer is refreshed on each publish and overwrites the last one.
  fs::copy_file(mirror_ + "/game/gate/default", mirror_ + "/get/urls",
                fs::copy_options::overwrite_existing);
  // Re-shared after each publish so the server serves the newly written game folder.
  server_.ShareFolder(mirror_);
}

// Each part is searched for from the end of the previous match, so the parts must appear in the
// given order; with parts a then b, output "b a" fails. Neither stdout nor stderr may show any of
// the listed strings.
void ExpectReadable(const LauncherRun& run, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const auto& part : parts) {
    size_t found = run.output.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n"
                                        << run.output;
    at = found + part.size();
  }
  for (const std::string& text : {run.output, run.errors})
    for (const char* internal : {"STRING_", "[", "hide", "window", "State"})
      EXPECT_FALSE(Contains(text, internal)) << internal << " shown:\n" << text;
}

// Publishes a release with the big file and writes a download cap in the launcher's
// EnvConfig.json; a failed write is recorded but does not stop the test.
std::string LauncherSandbox::PublishBigReleaseCapped(int kilobytes_per_second) {
  std::string release = MakeRelease(kV1, /*big=*/true);
  Publish({"--new", release, "--new-version", kV1});
  Json::Value capped;
  capped["downloadLimit"] = true;
  capped["downloadSpeed"] = kilobytes_per_second;
  EXPECT_TRUE(base::WriteJsonFile(launcher_ + "/save/EnvConfig.json", capped));
  return release;
}

// Notes how many requests the server logged before the start so the run keeps only its own. A run
// past the limit is killed and marked failed, yet its output and requests are still collected.
LauncherRun LauncherSandbox::RunLauncher(const std::vector<std::string>& args,
                                         const std::map<std::string, std::string>& env,
                                         std::chrono::seconds limit, bool split_errors) {
  size_t served_before = server_.Requests().size();
  const auto started = Clock::now();
  int pid = StartLauncher(args, env, split_errors);
  LauncherRun run;
  // The limit is given in seconds and passed on in milliseconds; the exit code and the peak memory
  // in KiB are filled in by the wait.
  if (!test_fixtures::WaitProcessFor(pid, static_cast<int>(limit.count() * 1000), &run.exit_code,
                                     &run.peak_kib)) {
    test_fixtures::KillProcess(pid);
    ADD_FAILURE() << "launcher did not end within " << limit.count() << " s";
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.output = ReadFileText(output_);
  if (split_errors) run.errors = ReadFileText(output_ + ".err");
  auto served = server_.Requests();
  // Keeps only the entries logged after this run started.
  run.requests.assign(served.begin() + static_cast<std::ptrdiff_t>(served_before), served.end());
  return run;
}

LauncherRun LauncherSandbox::RunLauncherSplit(const std::vector<std::string>& args) {
  return RunLauncher(args, {}, std::chrono::seconds(60), true);
}

int LauncherSandbox::StartLauncher(const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env,
                                   bool split_errors) {
  // Each start writes to a new file, run1.txt, run2.txt and so on, so earlier output is kept for
  // later reading.
  output_ = scratch_.Join("run" + std::to_string(++runs_) + ".txt");
  std::vector<std::string> argv = {launcher_ + "/launcher.exe"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The variables are set for this start only; those the fixture set (the sandbox's runtime
  // folder above all) come back afterwards, others go again.
  std::map<std::string, std::optional<std::string>> previous;
  // Remembers whether each variable existed before and its value, so it can afterwards be restored
  // or removed.
  for (const auto& [name, value] : env) {
    const char* old = ::getenv(name.c_str());
    previous[name] = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  int pid = split_errors ? test_fixtures::SpawnProcessSplit(argv, output_, output_ + ".err")
                         : test_fixtures::SpawnProcess(argv, output_);
  // Restored right after the spawn, so the values are in place only while the process is started.
  for (const auto& [name, old] : previous) {
    if (old)
      ::setenv(name.c_str(), old->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  // A failed spawn is recorded but its pid is still returned to the caller.
  EXPECT_GT(pid, 0);
  return pid;
}

// Also checks the launcher says the game was not started, and that neither a run record nor a
// running game exists.
void LauncherSandbox::InstallWithoutPlaying(const std::string& release) {
  LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(Contains(run.output, "the game was not started")) << run.output;
  ExpectInstalled(release);
  EXPECT_FALSE(GameWasStarted()) << "--no-play started the game";
}

// Compares every regular file of the release with the installed copy; files only in the installed
// folder are not checked. A release folder without files fails, as does a leftover
// tmp_version_map.txt or an installed map that differs from the served one.
void LauncherSandbox::ExpectInstalledIn(const std::string& folder, const std::string& release) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(release)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), release).generic_string();
    EXPECT_EQ(Md5(folder + "/" + name), Md5(entry.path().string())) << name;
    ++files;
  }
  EXPECT_GT(files, 0);
  EXPECT_EQ(Md5(folder + "/version_map.txt"), Md5(mirror_ + "/game/version_map.txt"));
  EXPECT_FALSE(fs::exists(folder + "/tmp_version_map.txt"));
}

// An apply_list.txt left in the update folder marks an update that did not finish.
void LauncherSandbox::ExpectInstalled(const std::string& release) {
  ExpectInstalledIn(game_, release);
  EXPECT_FALSE(fs::exists(update_ + "/apply_list.txt"));
}

// Polls every 20 ms for up to 10 s; on timeout the returned value is null, which callers detect
// with isObject.
Json::Value LauncherSandbox::WaitForGameRun(const std::string& folder) {
  Json::Value run;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (base::ReadJsonFile(folder + "/game_run.json", &run)) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return run;
}

// Either the record the fake game writes or a running KELP.exe counts as a start.
bool LauncherSandbox::GameWasStarted() {
  return fs::exists(game_ + "/game_run.json") ||
         test_fixtures::ProcessRunsProgram(game_ + "/KELP.exe");
}

// The game must be given its path, the md5 of the installed map and two fixed arguments, run from
// the game folder.
void LauncherSandbox::ExpectGameStartedWithTheInstalledMap() {
  EXPECT_TRUE(GameWasStarted()) << "a start must show as soon as the launcher has ended";
  Json::Value run = WaitForGameRun(game_);
  ASSERT_TRUE(run.isObject()) << "the game was not started";
  std::vector<std::string> args;
  for (const auto& arg : run["args"]) args.push_back(arg.asString());
  EXPECT_EQ(args, (std::vector<std::string>{game_ + "/KELP.exe", Md5(game_ + "/version_map.txt"),
                                            "win", "0|1"}));
  EXPECT_EQ(run["cwd"].asString(), game_);
  EXPECT_TRUE(run["lock"].asBool()) << "the game could not take its instance lock";
}

namespace {

// The resume record beside a partial file: the outstanding bytes it lists.
int64_t OutstandingBytes(const std::string& record_path) {
  // -1 when the record cannot be read. Segments are inclusive: begin 0, end 99 counts 100 bytes.
  Json::Value record;
  if (!base::ReadJsonFile(record_path, &record)) return -1;
  int64_t outstanding = 0;
  for (const auto& segment : record["infoList"])
    outstanding += segment["end"].asInt64() - segment["begin"].asInt64() + 1;
  return outstanding;
}

}  // namespace

// Polls the resume record until at least 4 MiB are recorded as arrived, or 30 s pass.
void LauncherSandbox::ExpectKilledDownloadResumesWithTheMissingRangesOnly() {
  // The speed cap keeps the first run in the middle of the big file.
  std::string v1 = PublishBigReleaseCapped();

  int pid = StartLauncher({"--console", "--yes", "--no-play"});
  std::string record = update_ + "/" + kBigName + ".cfg";
  constexpr int64_t kKillAfter = 4 * 1048576;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  int64_t outstanding = -1;
  while (Clock::now() < deadline) {
    outstanding = OutstandingBytes(record);
    if (outstanding >= 0 && kBigSize - outstanding >= kKillAfter) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Killed whether or not the goal was reached; the assertion below tells the two apart.
  test_fixtures::KillProcess(pid);
  std::string first_output = ReadFileText(output_);
  ASSERT_GE(kBigSize - outstanding, kKillAfter) << "no progress recorded\n" << first_output;
  ASSERT_FALSE(Contains(first_output, "summary:")) << "the download ended too soon";
  // The record is final now: what it lists is what the next run must fetch.
  outstanding = OutstandingBytes(record);
  Json::Value left;
  ASSERT_TRUE(base::ReadJsonFile(record, &left));
  std::set<std::string> expected_ranges;
  for (const auto& segment : left["infoList"])
    expected_ranges.insert("bytes=" + std::to_string(segment["begin"].asInt64()) + "-" +
                           std::to_string(segment["end"].asInt64()));
  // Both segments were on the way when the launcher died; a server logs a cut answer once it
  // notices the connection is gone, which is waited for so the second run counts only its own.
  std::string big = std::string("/game/") + kBigName;
  deadline = Clock::now() + std::chrono::seconds(10);
  while (server_.RequestCount(big) < 2 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int64_t first_run_bytes = server_.BytesServed(big);

  // Lifts the cap so the second run finishes quickly.
  Json::Value uncapped;
  uncapped["downloadLimit"] = false;
  uncapped["downloadSpeed"] = 10000;
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/EnvConfig.json", uncapped));
  LauncherRun second = RunLauncher({"--console", "--yes", "--no-play"});
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_TRUE(Contains(second.output, "continuing the unfinished download")) << second.output;
  ExpectInstalled(v1);
  EXPECT_FALSE(fs::exists(record));

  std::vector<std::string> ranges = second.Ranges(big);
  // Compared both as sets and by count: equal sets with more requests mean a range was requested
  // twice.
  EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()), expected_ranges);
  EXPECT_EQ(ranges.size(), expected_ranges.size()) << "a range was fetched twice";
  // The second run must fetch exactly what the final record listed as outstanding.
  EXPECT_EQ(second.Bytes(big), outstanding);
  EXPECT_LE(second.Bytes(big), kBigSize - kKillAfter);
  // What the first run received after its last record is fetched again, and the server counts
  // what still sat in the socket buffers when the launcher died: the loss stays well below a
  // segment.
  std::printf("%s: big file %lld bytes: first run served %lld, second run %lld, total %lld\n",
              server_.server().c_str(), static_cast<long long>(kBigSize),
              static_cast<long long>(first_run_bytes), static_cast<long long>(second.Bytes(big)),
              static_cast<long long>(first_run_bytes + second.Bytes(big)));
  // Both runs together may exceed the file by less than one segment.
  EXPECT_LT(first_run_bytes + second.Bytes(big), kBigSize + kSegment);
}

}  // namespace flow_e2e
