// The flow's outcome as a table: state, flow mode and error fields in; phase, step, question and
// failure out.
#include "frontend/flow_outcome.h"

#include <array>
#include <ostream>

#include <gtest/gtest.h>

namespace frontend {

// Found by the test framework next to the type.
void PrintTo(const FlowOutcome& o, std::ostream* out) {
  *out << "{phase " << static_cast<int>(o.phase) << ", step " << StepName(o.step) << ", asking "
       << o.asking << ", code " << o.code << ", '" << o.message << "'}";
}

namespace {

// One row of the outcome table; the name is streamed after a failing EXPECT_EQ so the mismatching
// row can be found among the sixteen.
struct OutcomeCase {
  const char* name;
  FlowFacts facts;
  FlowOutcome expected;
};

// Sets only the state id, the state mode and the flow mode; every other FlowFacts field keeps its
// default, so a row differs from another only where a helper below changes it.
FlowFacts At(int id, int mode, int flow_mode) {
  FlowFacts f;
  f.stateId = id;
  f.stateMode = mode;
  f.flowMode = flow_mode;
  return f;
}

// Every failure row shares state 8, mode 1 and flow mode 1, so the rows differ only in the error
// fields; the expected message is the text, then the detail in parentheses when there is one, and
// "the update stopped" when the text is empty.
FlowFacts Failed(int32_t code, const char* text, const char* detail) {
  FlowFacts f = At(8, 1, 1);
  f.errorCode = code;
  f.errorText = text;
  f.errorDetail = detail;
  return f;
}

// Takes the facts by value and returns the changed copy, so it wraps At or Failed alike; rows
// built with it expect asking to be true while phase and step stay as without it.
FlowFacts Asking(FlowFacts f) {
  f.boxOpen = true;
  return f;
}

// Only this flag separates "game installed" from "game installed and entered": the same state 7,
// mode 1, flow mode 1 then gives kStartingGame instead of kIdle.
FlowFacts Entering(FlowFacts f) {
  f.enterGame = true;
  return f;
}

using P = FlowPhase;
using S = FlowStep;

// The size must match the row count: more rows than 16 fails to compile, fewer leaves
// default-built rows that the loop below also checks.
const std::array<OutcomeCase, 16> kCases = {{
    {"before the first state", At(-1, 0, 0), {P::kStarting, S::kNone, false, 0, ""}},
    {"launcher prepare", At(1, 0, 0), {P::kCheckingLauncher, S::kCheckingLauncher, false, 0, ""}},
    {"launcher map", At(2, 0, 0), {P::kCheckingLauncher, S::kCheckingLauncher, false, 0, ""}},
    {"launcher download", At(5, 0, 0), {P::kCheckingLauncher, S::kUpdatingLauncher, false, 0, ""}},
    {"launcher apply", At(6, 0, 0), {P::kCheckingLauncher, S::kApplyingLauncher, false, 0, ""}},
    // The enter-game state is mode 1 even when the launcher flow ends in it.
    {"launcher checked", At(7, 1, 0), {P::kReady, S::kIdle, false, 0, ""}},
    {"launcher checked, restart question", Asking(At(7, 1, 0)), {P::kReady, S::kIdle, true, 0, ""}},
    {"game prepare", At(1, 1, 1), {P::kWorking, S::kCheckingGame, false, 0, ""}},
    {"game map", At(2, 1, 1), {P::kWorking, S::kFetchingVersionMap, false, 0, ""}},
    {"game compare, disk question",
     Asking(At(3, 1, 1)),
     {P::kWorking, S::kComparingVersions, true, 0, ""}},
    {"game download", At(5, 1, 1), {P::kWorking, S::kDownloading, false, 0, ""}},
    {"game installed", At(7, 1, 1), {P::kDone, S::kIdle, false, 0, ""}},
    {"game installed and entered",
     Entering(At(7, 1, 1)),
     {P::kDone, S::kStartingGame, false, 0, ""}},
    {"failed with code and detail",
     Failed(-2, "Request Failed: timeout", "https://h/get"),
     {P::kFailed, S::kStopped, false, -2, "Request Failed: timeout (https://h/get)"}},
    {"failed, dialog open",
     Asking(Failed(0, "Invalid file name", "")),
     {P::kFailed, S::kStopped, true, 0, "Invalid file name"}},
    {"failed without a text",
     Failed(0, "", ""),
     {P::kFailed, S::kStopped, false, 0, "the update stopped"}},
}};

// EXPECT_EQ rather than ASSERT keeps the loop going, so one run reports every wrong row, each
// printed through PrintTo above.
TEST(FlowOutcomeTest, FollowsTheOutcomeTable) {
  for (const OutcomeCase& c : kCases) EXPECT_EQ(DescribeFlow(c.facts), c.expected) << c.name;
}

// The optional second argument matters only for kApplying here: true gives the patch wording,
// false the file wording.
TEST(FlowOutcomeTest, StepNamesArePlayerWords) {
  EXPECT_EQ(StepName(S::kCheckingLauncher), "checking the launcher");
  EXPECT_EQ(StepName(S::kApplying, true), "applying patches");
  EXPECT_EQ(StepName(S::kApplying, false), "installing the files");
  EXPECT_EQ(StepName(S::kStartingGame), "starting the game");
  EXPECT_EQ(StepName(S::kNone), "");
  // Walks the enumerators by integer from kCheckingLauncher to kStopped, so it relies on them
  // being contiguous with kNone outside the range; each must name a step in the player's words,
  // non-empty and without "State".
  for (int s = static_cast<int>(S::kCheckingLauncher); s <= static_cast<int>(S::kStopped); ++s) {
    std::string_view name = StepName(static_cast<S>(s));
    EXPECT_FALSE(name.empty()) << s;
    EXPECT_EQ(name.find("State"), std::string_view::npos) << name;
  }
}

}  // namespace
}  // namespace frontend
