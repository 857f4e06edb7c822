// The game's status protocol: the records the game sends, what they become, and the records the
// launcher sends back. The numbers are the game's own, so the test spells them out.
#include "model/game_protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "model/model_fixture.h"

namespace model {
namespace {

using game_protocol::Decode;
using game_protocol::Echo;
using game_protocol::GameRecord;
using game_protocol::Registration;

// Builds a record with an empty payload, so `Rec(n)` alone is a record that carries only its
// number, with both parameters zero.
platform::Message Rec(uint32_t number, int64_t wparam = 0, int64_t lparam = 0) {
  return platform::Message{number, wparam, lparam, {}};
}

// Compares all four fields, the payload included, so a built record matches only if it adds no
// payload.
bool Same(const platform::Message& a, const platform::Message& b) {
  return a.message == b.message && a.wparam == b.wparam && a.lparam == b.lparam &&
         a.payload == b.payload;
}

// Each row pairs a raw record with its expected decoding, and std::nullopt means Decode must
// reject the record.
TEST(GameProtocolTest, RecordsFromTheGame) {
  struct Case {
    const char* name;
    platform::Message record;
    std::optional<GameRecord> decoded;
  };
  // Only 2525, 2526, 2528, 2530 and 2532 decode. The numbers next to them at either end of that
  // range and the launcher's own records decode to nothing.
  const std::array<Case, 12> cases = {{
      {"registration", Rec(2525, 0, 4711), Registration{}},
      {"status query", Rec(2526), event::GameAsked{GameQuery::kPreDownloadStatus}},
      {"size query", Rec(2528), event::GameAsked{GameQuery::kPreDownloadSize}},
      {"speed query", Rec(2530), event::GameAsked{GameQuery::kPreDownloadSpeed}},
      {"echo keeps both values", Rec(2532, -7, 9), Echo{-7, 9}},
      // Answers and pushes are the launcher's own records: a game sending them back asks nothing.
      {"status answer", Rec(2527, 0, 3), std::nullopt},
      {"size answer", Rec(2529, 5, 1), std::nullopt},
      {"speed answer", Rec(2531, 5, 1), std::nullopt},
      {"come to the front", Rec(2026, 1, 1), std::nullopt},
      {"below the range", Rec(2524), std::nullopt},
      {"above the range", Rec(2533), std::nullopt},
      {"the launcher's exit", Rec(2028), std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<GameRecord> decoded = Decode(c.record);
    // Presence must match before either optional is dereferenced. ASSERT here ends the whole test,
    // not just this row.
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value());
    if (!decoded) continue;
    // index() checks which GameRecord alternative was chosen. The field checks below run only for
    // the alternatives that carry values.
    ASSERT_EQ(decoded->index(), c.decoded->index());
    if (const auto* asked = std::get_if<event::GameAsked>(&*decoded)) {
      EXPECT_EQ(asked->query, std::get<event::GameAsked>(*c.decoded).query);
    }
    // The echo keeps both parameters as they were, a negative wparam included.
    if (const auto* echo = std::get_if<Echo>(&*decoded)) {
      EXPECT_EQ(echo->wparam, std::get<Echo>(*c.decoded).wparam);
      EXPECT_EQ(echo->lparam, std::get<Echo>(*c.decoded).lparam);
    }
    // Checked on every row, rejected ones too, so IsRegistration must hold for 2525 only, whatever
    // the parameters are.
    EXPECT_EQ(game_protocol::IsRegistration(c.record), c.record.message == 2525);
  }
}

// Each builder must produce exactly the listed number and parameters, with an empty payload.
TEST(GameProtocolTest, RecordsToTheGame) {
  struct Case {
    const char* name;
    platform::Message made;
    platform::Message expected;
  };
  // 4294967296 is 2^32, so the size row fails if wparam is cut to 32 bits. The decoded-echo row
  // shows that an echo decoded and built again gives the same record.
  const std::array<Case, 6> cases = {{
      {"status", game_protocol::PreDownloadStatusRecord(4), Rec(2527, 0, 4)},
      {"size", game_protocol::PreDownloadSizeRecord(4294967296, 1024), Rec(2529, 4294967296, 1024)},
      {"speed", game_protocol::PreDownloadSpeedRecord(61, 2048), Rec(2531, 61, 2048)},
      {"echo", game_protocol::EchoRecord(Echo{-7, 9}), Rec(2532, -7, 9)},
      {"echo of a decoded echo",
       game_protocol::EchoRecord(std::get<Echo>(*Decode(Rec(2532, 1, 2)))), Rec(2532, 1, 2)},
      {"come to the front", game_protocol::ActivateRecord(), Rec(2026)},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Same(c.made, c.expected))
        << c.made.message << " " << c.made.wparam << " " << c.made.lparam;
  }
}

// Handling on thread 0: a registration needs no window; a query reaches the window as an event;
// an echo goes back to every registered game after what was posted before it.
TEST_F(ModelTest, GameRecordsAreHandledInOrder) {
  // Connection 3 is open. `open[c]` inserts false for any other connection it is asked about.
  std::map<int, bool> open = {{3, true}};
  std::vector<std::pair<int, platform::Message>> sent;
  // The sender captures every record the model sends and reports each send as done.
  model_->SetGameChannel(
      [&](int connection, const platform::Message& m) {
        sent.emplace_back(connection, m);
        return true;
      },
      [&](int connection) { return open[connection]; });

  // The registration's lparam of 99 is ignored. The game window is recorded under connection 3.
  game_protocol::Handle(*model_, 3, *Decode(Rec(2525, 0, 99)));
  EXPECT_EQ(model_->GameWindows(), std::vector<int>{3}) << "the connection, not the value sent";
  // With no main window, the status query has no receiver and the echo queues behind it.
  game_protocol::Handle(*model_, 3, *Decode(Rec(2526)));
  game_protocol::Handle(*model_, 3, *Decode(Rec(2532, 1, 2)));
  // Runs the posted tasks. Nothing is sent, because the echo must not follow an answer that was
  // never given.
  RunWorker();
  EXPECT_TRUE(sent.empty()) << "no window: nobody answers, and the echo must not claim so";

  FakeMainWindow window;
  model_->SetMainWindow(&window);
  // Posted before the speed query and the echo, so after the worker runs, the status answer comes
  // first in `sent`.
  model_->SendPreDownloadStatus(3);
  game_protocol::Handle(*model_, 3, *Decode(Rec(2530)));
  game_protocol::Handle(*model_, 3, *Decode(Rec(2532, 1, 2)));
  // Only the query made while the window is set becomes an event. The earlier status query was not
  // kept.
  ASSERT_EQ(window.events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<event::GameAsked>(window.events[0]));
  EXPECT_EQ(std::get<event::GameAsked>(window.events[0]).query, GameQuery::kPreDownloadSpeed);
  RunWorker();
  // Two sends: the status answer as a 2527 record with lparam 3, then the echo unchanged.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(Same(sent[0].second, Rec(2527, 0, 3)));
  EXPECT_TRUE(Same(sent[1].second, Rec(2532, 1, 2)));
  // Clears the model's pointer before the local window is destroyed.
  model_->SetMainWindow(nullptr);
}

}  // namespace
}  // namespace model
