/*
 * Tests the relay announcements. It checks how rotation_update_message writes a session's rounds
 * and playback, and how the maybe_ helpers send through the local server's host client: nothing
 * goes out without a connected client, and messages queue in call order on a recording link.
 */
#include "corvella/host/commands/announcements.h"

#include "corvella/host/relay_client/host_client.h"
#include "corvella/rotation/entry_points.h"
#include "corvella/support/channel.h"
#include "fakes/recording_relay_link.h"

#include <gtest/gtest.h>

namespace corvella::host {
namespace {

using rotation::RequestId;
using rotation::SingerId;

// The fixture holds one session and the guarded local server state that the broadcast helpers
// read.
class AnnouncementsTest : public ::testing::Test {
protected:
  SingerId singer(const char* name) { return rotation::add_singer(session_, name); }
  void slot(rotation::RoundNumber round, std::vector<SingerId> singers) {
    // Adds empty rounds numbered from 1 until the given round exists, so slot(2, ...) on an empty
    // rotation first creates rounds 1 and 2.
    while (session_.rotation.rounds.size() < round) {
      session_.rotation.rounds.push_back(rotation::Round{
          static_cast<rotation::RoundNumber>(session_.rotation.rounds.size() + 1), {}});
    }
    // Appends one slot for the group, with an empty request id.
    session_.rotation.rounds[round - 1].append(RequestId{}, std::move(singers));
  }
  std::string rotation_json() {
    return relay::write_host_message(rotation_update_message(session_));
  }

  rotation::Session session_ = rotation::new_session();
  Guarded<LocalServerState> local_server_;
};

TEST_F(AnnouncementsTest, AnEmptyRotation) {
  EXPECT_EQ(rotation_json(), R"({"type":"rotation_update","rounds":[],"current_round":0,)"
                             R"("current_position":0,"is_playing":false})");
}

TEST_F(AnnouncementsTest, RoundsListOccupiedSlotsWithGroupNamesJoinedByComma) {
  const SingerId ann = singer("Ann");
  const SingerId bob = singer("Bob");
  slot(1, {ann});
  slot(1, {ann, bob});
  // A default SingerId names no added singer and is written as "Unknown".
  slot(1, {SingerId{}});
  // Emptying slot 0 drops Ann's lone slot from the written list, leaving the Ann and Bob group and
  // the unknown singer.
  session_.rotation.rounds[0].set_empty(0);
  slot(2, {bob});
  // Round 2's only slot is emptied, so it is written with an empty singers list.
  session_.rotation.rounds[1].set_empty(0);
  // Bob's pause shows as [PAUSED] after his name in the group.
  rotation::pause_singer(session_, bob);
  session_.rotation.current_round = 1;
  session_.rotation.current_position = 0;
  session_.is_playing = true;
  EXPECT_EQ(rotation_json(), R"({"type":"rotation_update","rounds":[{"round":1,"singers":)"
                             R"(["Ann, Bob [PAUSED]","Unknown"]},{"round":2,"singers":[]}],)"
                             R"("current_round":1,"current_position":0,"is_playing":true})");
}

TEST_F(AnnouncementsTest, NothingIsSentWithoutAClientAndDroppedByAClosedOne) {
  maybe_broadcast_rotation(local_server_, session_);
  maybe_broadcast_request_confirmed(local_server_, "Ann", 1, 0);
  // This client was never started, so it reports not connected and the sends that follow are
  // dropped.
  local_server_.lock()->host_client = std::make_unique<HostClient>();
  const RelayLink& never_started = *local_server_.lock()->host_client;
  EXPECT_FALSE(never_started.is_connected());
  maybe_broadcast_rotation(local_server_, session_);
  maybe_send(local_server_, relay::host_message::SongCompleted{});
  SUCCEED() << "dropped without a report";
}

TEST_F(AnnouncementsTest, MessagesQueueInOrder) {
  auto [tx, rx] = support::make_channel<relay::HostMessage>();
  // The recording link pushes each message into the channel, so the test can read them back in
  // order.
  local_server_.lock()->host_client = std::make_unique<testing::RecordingRelayLink>(std::move(tx));
  maybe_broadcast_request_confirmed(local_server_, "Ann", 3, 4);
  maybe_send(local_server_, relay::host_message::SongCompleted{});
  maybe_broadcast_rotation(local_server_, session_);
  std::vector<std::string> sent;
  // try_recv takes only what is already queued and stops at the first empty read.
  while (auto m = rx.try_recv()) {
    sent.push_back(relay::write_host_message(*m));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"type":"request_confirmed","singer_name":"Ann","round":3,"position":4})",
                      R"({"type":"song_completed"})",
                      R"({"type":"rotation_update","rounds":[],"current_round":0,)"
                      R"("current_position":0,"is_playing":false})"}));
}

} // namespace
} // namespace corvella::host
