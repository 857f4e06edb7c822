// The servers publishers host releases on, beside the tests' nginx: Apache httpd with mod_ssl
// (HTTP/1.1, and HTTP/2 with mod_http2) and lighttpd, each started by the test on a free
// 127.0.0.1 port with a certificate made now and its default settings. Every server runs the
// same checks with the built launcher.exe on the console and a release made with
// launcher-publish: a fresh install with a file over one segment, a patch update, and a download
// killed by SIGKILL and resumed, counted from the server's access log.
#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_sandbox.h"

namespace flow_e2e {
namespace {

struct Server {
  const char* name;      // as the test's name shows it
  const char* program;   // as serve-web names it
  const char* protocol;  // what the launcher's transfers speak with it
};

enum class Check { kFreshInstall, kPatchUpdate, kKilledDownloadResumes };

constexpr Server kServers[] = {
    {"Apache2Http1", "apache2", "HTTP/1.1"},
    {"Apache2Http2", "apache2-h2", "HTTP/2.0"},
    {"Lighttpd", "lighttpd", "HTTP/2.0"},
};

using Row = std::tuple<Server, Check>;

class WebServerTest : public LauncherSandbox, public ::testing::WithParamInterface<Row> {
 public:
  WebServerTest() { server_name_ = std::get<0>(GetParam()).program; }

  // The big file came as its two segments, each once, and nothing more of it was sent; every
  // request spoke the protocol the server offers first.
  void FreshInstall() {
    std::string v1 = MakeRelease(kV1, /*big=*/true);
    Publish({"--new", v1, "--new-version", kV1});
    LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectInstalled(v1);
    std::string big = std::string("/game/") + kBigName;
    std::vector<std::string> ranges = run.Ranges(big);
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-" + std::to_string(kSegment - 1),
                                                "bytes=" + std::to_string(kSegment) + "-" +
                                                    std::to_string(kBigSize - 1)}));
    EXPECT_EQ(run.Bytes(big), kBigSize);
    for (const auto& r : run.requests)
      EXPECT_EQ(r.protocol, std::get<0>(GetParam()).protocol) << r.path;
  }

  // The changed files come as patches, once each; unchanged files are not asked for.
  void PatchUpdate() {
    std::string v1 = MakeRelease(kV1);
    Publish({"--new", v1, "--new-version", kV1});
    InstallWithoutPlaying(v1);
    std::string v2 = DeriveRelease(v1, kV2, {kAssembly}, /*exe_changes=*/true);
    Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2});
    LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectInstalled(v2);
    std::string patches = std::string("/game/patchs/") + kV1 + "/";
    for (const std::string name : {kAssembly, "KELP.exe"}) {
      EXPECT_EQ(run.Fetches(patches + name + ".patch"), 1) << name;
      EXPECT_EQ(run.Count("/game/" + name), 0) << name << " came whole despite its patch";
    }
    EXPECT_EQ(run.Fetches(std::string("/game/") + kNewModule), 1) << "a new file comes whole";
    EXPECT_EQ(run.Count(std::string("/game/") + kResources), 0);
  }
};

TEST_P(WebServerTest, Serves) {
  switch (std::get<1>(GetParam())) {
    case Check::kFreshInstall:
      FreshInstall();
      break;
    case Check::kPatchUpdate:
      PatchUpdate();
      break;
    case Check::kKilledDownloadResumes:
      ExpectKilledDownloadResumesWithTheMissingRangesOnly();
      break;
  }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  constexpr const char* kChecks[] = {"FreshInstall", "PatchUpdate", "KilledDownloadResumes"};
  return std::string(std::get<0>(info.param).name) + "_" +
         kChecks[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Table, WebServerTest,
                         ::testing::Combine(::testing::ValuesIn(kServers),
                                            ::testing::Values(Check::kFreshInstall,
                                                              Check::kPatchUpdate,
                                                              Check::kKilledDownloadResumes)),
                         RowName);

}  // namespace
}  // namespace flow_e2e
