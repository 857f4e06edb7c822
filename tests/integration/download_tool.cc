// Downloads a list of files with the engine on a worker-like loop (one Tick every 2 ms), the way
// the launcher's worker drives it. Used by the interruption tests (killed mid-way, then run
// again) and by the download benchmark.
//
//   launcher_download_tool --base URL[,URL...] --list FILE --out DIR [--ca PEM]
//       [--limit KBPS] [--total-ms N] [--connect-ms N] [--save DIR] [--tick-us N]
// FILE: one "relative/path md5 size" per line. Exit status 0 when every file arrived.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/framework_thread.h"
#include "base/text.h"
#include "base/tick.h"
#include "download/download_manager.h"
#include "recording_host.h"

namespace {

// Downloads each file named in a list (relative path, md5, size) through the download engine and
// ticks that engine at a fixed period on a worker thread until every file's completion callback
// has fired. main parses option pairs and loads the list, then posts two tasks to the worker: a
// one-off task that initialises the transport and engine and queues every file, and a repeating
// Tick task. The main thread polls an atomic flag every 20 ms. It then joins the worker, prints
// counts and timings, and exits with 0 only when nothing failed.
struct Entry {
  std::string name;
  std::string md5;
  int64_t size = 0;
};

class Worker : public base::FrameworkThread {
 public:
  Worker() : base::FrameworkThread("worker") {}
};

}  // namespace

int main(int argc, char** argv) {
  std::string bases, list, out, ca, save;
  int limit = 0;
  int tick_us = 2000;  // the worker's task period
  download::DownloadConfig config;
  // Options are read as key/value pairs, and the loop needs i + 1 < argc, so a trailing key with
  // no value is ignored. atoi turns non-numeric text into 0, so a malformed --limit leaves
  // limiting off.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--base")
      bases = value;
    else if (key == "--list")
      list = value;
    else if (key == "--out")
      out = value;
    else if (key == "--ca")
      config.ca_file = value;
    else if (key == "--save")
      save = value;
    else if (key == "--limit")
      limit = std::atoi(value.c_str());
    else if (key == "--tick-us")
      tick_us = std::atoi(value.c_str());
    else if (key == "--total-ms")
      config.timeouts.transfer_total_ms = std::atoi(value.c_str());
    else if (key == "--connect-ms")
      config.timeouts.transfer_connect_ms = std::atoi(value.c_str());
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  std::vector<Entry> entries;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Entry e;
    // Lines that do not yield all three fields, such as blank lines or a non-numeric size, are
    // skipped. An unreadable list file gives no entries and ends in the usage error below.
    if (fields >> e.name >> e.md5 >> e.size) entries.push_back(e);
  }
  if (bases.empty() || out.empty() || entries.empty()) {
    std::fprintf(stderr, "usage: launcher_download_tool --base URL --list FILE --out DIR\n");
    return 2;
  }

  test_fixtures::RecordingHost host(save.empty() ? out : save);
  // The enable flag is true only for a positive limit, so 0 or a negative value turns limiting
  // off.
  host.SetLimit(0, limit > 0, limit);
  download::Transport transport;
  download::TraceLog trace;
  download::DownloadManager engine(transport, trace);
  // remaining drops by one in each completion callback, and failures, remaining and
  // longest_tick_us are captured by reference by the posted lambdas.
  int remaining = static_cast<int>(entries.size());
  int failures = 0;
  uint64_t longest_tick_us = 0;
  uint64_t started_us = base::TickCountUs();
  std::atomic<bool> finished{false};
  Worker worker;
  worker.Start();
  worker.PostTask([&] {
    transport.Init(config);
    engine.Init(&host);
    transport.Mirrors().SetResourceUrls(base::Split(bases, ','));
    transport.Mirrors().UseResourceUrls();
    engine.CancelAll(0);
    int64_t total = 0;
    for (const Entry& e : entries) {
      total += e.size;
      engine.DownloadFile(
          e.name, out + "/" + e.name, e.md5, e.size,
          [&](int, int code, const std::string& url, const std::string& message) {
            if (code != 0) {
              ++failures;
              std::fprintf(stderr, "failed %s: %d %s\n", url.c_str(), code, message.c_str());
            }
            // The callback that brings remaining to 0 sets finished, which releases the main
            // thread's wait loop.
            if (--remaining == 0) finished.store(true);
          },
          [&](int, double speed) { engine.AddSpeedSample(speed); }, 5);
    }
    engine.SetTotalBytes(total);
    engine.SetStartTime(base::TickCount());
    // If every callback already ran during the DownloadFile calls, no later callback would set
    // finished, so it is set here instead.
    if (remaining == 0) finished.store(true);
  });
  worker.PostTask(
      [&] {
        uint64_t before = base::TickCountUs();
        engine.Tick();
        // Keeps the slowest single Tick. For example, a 3400 µs tick is printed as
        // longest_tick_ms=3.4.
        longest_tick_us = std::max(longest_tick_us, base::TickCountUs() - before);
      },
      tick_us, base::kRepeatForever);
  while (!finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The worker is joined before the counters are read and before the engine and transport are shut
  // down.
  worker.StopAndJoin();
  double seconds = static_cast<double>(base::TickCountUs() - started_us) / 1e6;
  int64_t bytes = 0;
  for (const Entry& e : entries) bytes += e.size;
  std::printf("files=%zu bytes=%lld seconds=%.3f longest_tick_ms=%.1f failures=%d\n",
              entries.size(), static_cast<long long>(bytes), seconds,
              static_cast<double>(longest_tick_us) / 1000.0, failures);
  engine.Shutdown();
  transport.Shutdown();
  // Success needs both zero failures and a callback for every entry.
  return failures == 0 && remaining == 0 ? 0 : 1;
}
