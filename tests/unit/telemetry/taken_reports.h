// The reports a test's actions raised, for comparing with a table of expected reports.
#pragma once

#include <string>
#include <vector>

#include "telemetry/reports.h"

namespace telemetry {

// The reports recorded since the last call, each as its kind followed by its values.
inline std::vector<std::vector<std::string>> TakeReports() {
  std::vector<std::vector<std::string>> out;
  for (const RecordedReport& r : RecordedReports()) {
    out.push_back({r.kind});
    out.back().insert(out.back().end(), r.values.begin(), r.values.end());
  }
  ClearRecordedReports();
  return out;
}

}  // namespace telemetry
