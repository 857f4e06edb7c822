// What the launcher's socket accepts from other processes: a second start, "show" with its
// variants, the balloon's copy-data record and the game's records. Everything else is dropped,
// whatever it would mean inside the launcher (hide, exit, progress).
#include "app/instance_channel.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <thread>

#include "model/model_fixture.h"

namespace app {
namespace {

namespace ev = model::event;

// The outcome each case expects; kDropped means DecodePeerRecord must return no value.
enum class Kind { kDropped, kBringForward, kShow, kCopyData, kGame };

struct Case {
  const char* name;
  platform::Message record;
  Kind kind;
  // Checked only for kShow cases; these defaults are what a plain show must carry, so the unknown
  // variant 7 must come back as kShow with enterGame false.
  ev::ShowReason reason = ev::ShowReason::kShow;
  bool enter_game = false;
};

TEST(InstanceChannelTest, DecodesOnlyWhatOtherProcessesSend) {
  // Variant 2 with third field 1 still expects enterGame false, since enter_game defaults to
  // false; only variant 1 turns its third field into enterGame here. The last case, 0x10000 +
  // 2025, shares its low 16 bits with 2025 and must still be dropped, so the whole number has to
  // be compared.
  const std::array<Case, 22> cases = {{
      {"a second start", BringForwardRecord(), Kind::kBringForward},
      {"show", {2026, 0, 0, {}}, Kind::kShow},
      {"show, run the game flow and enter the game",
       {2026, 1, 1, {}},
       Kind::kShow,
       ev::ShowReason::kRestartAndPlay,
       true},
      {"show and run the game flow",
       {2026, 1, 0, {}},
       Kind::kShow,
       ev::ShowReason::kRestartAndPlay,
       false},
      {"show and run the flow", {2026, 2, 1, {}}, Kind::kShow, ev::ShowReason::kRestart},
      {"show with an unknown variant only shows", {2026, 7, 1, {}}, Kind::kShow},
      {"a balloon notice", {0x004A, 0, 0, "record"}, Kind::kCopyData},
      {"the game registers", {2525, 0, 12, {}}, Kind::kGame},
      {"the game asks", {2526, 0, 0, {}}, Kind::kGame},
      {"the game echoes", {2532, 3, 4, {}}, Kind::kGame},
      // The launcher's own notices: no other process may send them.
      {"hide", {2027, 0, 0, {}}, Kind::kDropped},
      {"exit", {2028, 0, 0, {}}, Kind::kDropped},
      {"tray callback", {2025, 0, 0x203, {}}, Kind::kDropped},
      {"a state began", {2126, 6, 1, {}}, Kind::kDropped},
      {"download totals", {2129, 10, 5, {}}, Kind::kDropped},
      {"download paused", {2130, 0, 1, {}}, Kind::kDropped},
      {"texts reloaded", {2225, 0, 0, {}}, Kind::kDropped},
      {"pre-download notice", {2326, 2, 1, {}}, Kind::kDropped},
      {"the last window", {3025, 0, 0, {}}, Kind::kDropped},
      {"the launcher's own answer to the game", {2527, 0, 3, {}}, Kind::kDropped},
      {"zero", {0, 0, 0, {}}, Kind::kDropped},
      {"next to the second start's number", {0x10000u + 2025u, 0, 0, {}}, Kind::kDropped},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PeerRecord> record = DecodePeerRecord(c.record);
    // ASSERT rather than EXPECT: a wrong keep-or-drop decision ends the test at the first failing
    // case, whose name SCOPED_TRACE reports.
    ASSERT_EQ(record.has_value(), c.kind != Kind::kDropped);
    if (!record) continue;
    switch (c.kind) {
      case Kind::kBringForward:
        EXPECT_TRUE(std::holds_alternative<BringForward>(*record));
        break;
      case Kind::kShow: {
        // PeerRecord is a variant; get_if yields null for any other alternative, and the next
        // assertion fails before that null is dereferenced.
        const auto* show = std::get_if<ev::ShowWindow>(&*record);
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->reason, c.reason);
        EXPECT_EQ(show->enterGame, c.enter_game);
        break;
      }
      case Kind::kCopyData: {
        const auto* data = std::get_if<CopyData>(&*record);
        ASSERT_NE(data, nullptr);
        // The copy-data case sends "record" as the message's fourth field, and it must come
        // through unchanged as the payload.
        EXPECT_EQ(data->data_id, 0u);
        EXPECT_EQ(data->payload, "record");
        break;
      }
      case Kind::kGame:
        EXPECT_TRUE(std::holds_alternative<model::game_protocol::GameRecord>(*record));
        break;
      case Kind::kDropped:
        break;
    }
  }
}

// Over the real socket: a peer's "exit" and "hide" never reach the window, while its "show" and
// the game's question, sent after them on the same connection, do.
class InstanceSocketTest : public model::ModelTest {};

TEST_F(InstanceSocketTest, APeerCanShowTheWindowButNotEndTheLauncher) {
  model::FakeMainWindow window;
  model_->SetMainWindow(&window);
  // Set to a value Open should not leave, so the check below proves Open wrote the role.
  InstanceChannel::Role role = InstanceChannel::Role::kUnguarded;
  auto channel = InstanceChannel::Open(
      *model_, [] {}, &role);
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(role, InstanceChannel::Role::kFirst);
  auto peer = platform::ConnectInstanceSocket(kInstanceName);
  ASSERT_NE(peer, nullptr);
  // Three records the decoder drops go first, then show variant 2 and the game's question, all on
  // one connection.
  for (const platform::Message& record :
       {platform::Message{2028, 0, 0, {}}, platform::Message{2027, 0, 0, {}},
        platform::Message{2126, 6, 1, {}}, platform::Message{2026, 2, 0, {}},
        platform::Message{2526, 0, 0, {}}}) {
    ASSERT_TRUE(peer->Send(record));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Records arrive asynchronously; RunUi drains the UI queue so decoded records reach the window,
  // polling every 5 ms until two events arrive or 20 seconds pass.
  while (window.events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    RunUi();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Exactly two events, in sending order: anything from exit, hide or the state notice would have
  // come first or made a third.
  ASSERT_EQ(window.events.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<ev::ShowWindow>(window.events[0]))
      << "nothing before the show: exit, hide and the state notice were dropped";
  EXPECT_EQ(std::get<ev::ShowWindow>(window.events[0]).reason, ev::ShowReason::kRestart);
  ASSERT_TRUE(std::holds_alternative<ev::GameAsked>(window.events[1]));
  // Teardown runs peer, then channel, then the window pointer, which the local window outlives.
  peer.reset();
  channel.reset();
  model_->SetMainWindow(nullptr);
}

}  // namespace
}  // namespace app
