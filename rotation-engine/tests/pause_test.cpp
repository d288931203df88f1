/*
 * Checks pausing, unpausing and the expiry sweep. pause_singer marks a known singer paused until
 * one hour after the clock's present time, touching no slot or request. unpause_singer clears the
 * pause. If the singer has a slot ahead of the play pointer, it moves that slot into the current
 * round, either at the pointer or directly behind a playing slot, and leaves an Empty entry where
 * the slot was. check_pause_expiry unpauses singers whose expiry has strictly passed, empties
 * their slots and cancels their queued requests. A parameterised suite plays a three-singer round
 * through and checks that the unpaused singer sings next with nobody skipped.
 */
#include "corvella/rotation/engine/pause.h"

#include "fixtures.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace corvella::rotation {
namespace {

using fixtures::EngineTest;
using fixtures::id;
using fixtures::kT0;
using fixtures::Slots;
using std::chrono::seconds;

class PauseTest : public EngineTest {};

TEST_F(PauseTest, PauseLastsExactlyOneHourAndTouchesNoSlot) {
  const SingerId a = singer("Ann");
  place(a);
  const Session before = session_;
  pause_singer(session_, id<SingerId>(99), ctx_); // unknown: nothing
  EXPECT_EQ(session_, before);
  clock_.advance(seconds(5));
  pause_singer(session_, a, ctx_);
  const Singer& s = *session_.singers.get(a);
  EXPECT_TRUE(s.is_paused);
  EXPECT_EQ(s.pause_expires_at, kT0 + seconds(5) + seconds(3600));
  EXPECT_EQ(session_.rotation, before.rotation);
  EXPECT_EQ(session_.requests, before.requests);
  clock_.advance(seconds(10));
  pause_singer(session_, a, ctx_); // restarts the hour
  // 5 + 10 + 3600 = 3615 seconds after kT0: a repeat pause counts from the new call, not from the
  // old expiry.
  EXPECT_EQ(session_.singers.get(a)->pause_expires_at, kT0 + seconds(3615));
}

TEST_F(PauseTest, UnpauseOfUnknownOrUnpausedSingerChangesNothing) {
  const SingerId a = singer("Ann");
  place(a);
  const Session before = session_;
  EXPECT_FALSE(unpause_singer(session_, id<SingerId>(99)));
  EXPECT_FALSE(unpause_singer(session_, a));
  // Both calls return false, and the whole session, rotation included, compares equal to the copy.
  EXPECT_EQ(session_, before);
}

TEST_F(PauseTest, UnpauseMovesTheNextSlotToThePointer) {
  const RequestId r0 = place(singer("S0")).request_id;
  const RequestId r1 = place(singer("S1")).request_id;
  const SingerId p = singer("Pat");
  const RequestId mine = place(p).request_id;
  session_.rotation.current_position = 1;
  pause_singer(session_, p, ctx_);
  EXPECT_TRUE(unpause_singer(session_, p));
  // Before the unpause, round 1 is [r0, r1, mine]. Mine is inserted at the pointer index 1, r1
  // shifts back, and mine's old place becomes the trailing empty entry.
  EXPECT_EQ(slots(1), (Slots{r0, mine, r1, std::nullopt}));
  EXPECT_EQ(request(mine).round, 1u);
  EXPECT_EQ(request(mine).position, 1u);
  EXPECT_FALSE(session_.singers.get(p)->is_paused);
  EXPECT_EQ(session_.singers.get(p)->pause_expires_at, std::nullopt);
  EXPECT_EQ(request(r1).position, 1u); // shifted requests keep their record
}

TEST_F(PauseTest, UnpauseFromALaterRoundLeavesAnEmptySlotThere) {
  const SingerId a = singer("Ann");
  const SingerId p = singer("Pat");
  const RequestId a1 = place(a).request_id;
  place(p);
  place(a);
  const RequestId later = place(p).request_id; // round 2, position 1
  // current_round is a zero-based index, so 0 is round 1. With the position at 2, Pat's next slot
  // ahead is his round-2 turn.
  session_.rotation.current_round = 0;
  session_.rotation.current_position = 2; // past Pat's round-1 slot
  pause_singer(session_, p, ctx_);
  EXPECT_TRUE(unpause_singer(session_, p));
  // The moved slot is appended to round 1 at index 2, and round 2 keeps two entries because an
  // Empty replaces the slot that left.
  EXPECT_EQ(round(2).entries.size(), 2u);
  EXPECT_EQ(round(2).entries[1], RoundEntry{Empty{}});
  EXPECT_EQ(slots(1).size(), 3u);
  EXPECT_EQ(slots(1)[2], later);
  EXPECT_EQ(slots(1)[0], a1);
  EXPECT_EQ(request(later).round, 1u);
  EXPECT_EQ(request(later).position, 2u);
}

// Round 1 is [Ann, Ben, Cal] with Cal paused; Cal is unpaused after `sung` turns have been
// completed, with the next turn on stage or not. Cal sings next, and nobody is skipped.
struct UnpauseOrderCase {
  const char* name;
  int sung;                       // turns completed before the unpause
  bool on_stage;                  // the next turn is being sung when Cal is unpaused
  std::vector<std::string> order; // the singers of the turns from then on
  friend void PrintTo(const UnpauseOrderCase& c, std::ostream* os) { *os << c.name; }
};

// Runs the scenario for each case. singer_of takes a turn's first stage name, which for these solo
// requests is the singer's name.
class UnpauseOrderTest : public EngineTest, public ::testing::WithParamInterface<UnpauseOrderCase> {
protected:
  std::string singer_of(const NextSinger& turn) { return turn.stage_names.at(0); }
};

TEST_P(UnpauseOrderTest, UnpausedSingerIsNextNoneSkipped) {
  const UnpauseOrderCase& c = GetParam();
  place(singer("Ann"));
  place(singer("Ben"));
  const SingerId cal = singer("Cal");
  place(cal);
  pause_singer(session_, cal, ctx_);
  for (int i = 0; i < c.sung; ++i) {
    play_and_complete();
  }
  std::vector<std::string> order;
  if (c.on_stage) {
    auto turn = start_playing(session_, ctx_);
    ASSERT_TRUE(turn);
    order.push_back(singer_of(*turn));
  }
  EXPECT_TRUE(unpause_singer(session_, cal));
  // A turn already on stage keeps the pointer: Cal is placed behind it, and that turn is completed
  // before the loop resumes.
  if (c.on_stage) {
    // The turn on stage is still the one at the pointer.
    EXPECT_EQ(singer_of(*get_next_up(session_, ctx_)), order.front());
    ASSERT_TRUE(complete_current(session_, ctx_));
  }
  // Plays and completes turns until start_playing returns nothing, recording who sang each one.
  while (auto turn = start_playing(session_, ctx_)) {
    order.push_back(singer_of(*turn));
    ASSERT_TRUE(complete_current(session_, ctx_));
  }
  EXPECT_EQ(order, c.order);
}

// WhileTheFirstSings: Ann plays at index 0 and Cal is inserted at 1, so Ben follows Cal.
// BetweenTurns: the pointer is on Ben, so Cal takes that index and Ben follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnpauseOrderTest,
    ::testing::Values(UnpauseOrderCase{"BeforeTheShow", 0, false, {"Cal", "Ann", "Ben"}},
                      UnpauseOrderCase{"WhileTheFirstSings", 0, true, {"Ann", "Cal", "Ben"}},
                      UnpauseOrderCase{"BetweenTurns", 1, false, {"Cal", "Ben"}},
                      UnpauseOrderCase{"WhileTheSecondSings", 1, true, {"Ben", "Cal"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PauseTest, UnpauseDuringATurnGoesDirectlyBehindThePlayingSlot) {
  const SingerId a = singer("Ann");
  const SingerId p = singer("Pat");
  const RequestId playing = place(a).request_id;
  const RequestId other = place(singer("Bo")).request_id;
  const RequestId mine = place(p).request_id;
  pause_singer(session_, p, ctx_);
  ASSERT_TRUE(start_playing(session_, ctx_));
  EXPECT_TRUE(unpause_singer(session_, p));
  // Pat's slot goes to index 1, directly after the playing slot at 0, and an Empty entry is left
  // where it was.
  EXPECT_EQ(slots(1), (Slots{playing, mine, other, std::nullopt}));
  EXPECT_EQ(request(mine).position, 1u);
  EXPECT_EQ(session_.rotation.current_position, 0u);
}

TEST_F(PauseTest, UnpauseOfTheSingerOnStageMovesNothing) {
  const SingerId a = singer("Ann");
  place(a);
  place(singer("Bo"));
  place(a); // round 2
  ASSERT_TRUE(start_playing(session_, ctx_));
  pause_singer(session_, a, ctx_);
  const Rotation before = session_.rotation;
  // Ann's slot on stage is her next one, so only the pause flag changes and her round-2 slot stays
  // where it is.
  EXPECT_TRUE(unpause_singer(session_, a));
  EXPECT_EQ(session_.rotation, before);
  EXPECT_FALSE(session_.singers.get(a)->is_paused);
}

TEST_F(PauseTest, UnpauseWithNoSlotAheadMovesNothing) {
  const SingerId p = singer("Pat");
  place(p);
  // The pointer is past Pat's only slot at index 0, so no slot lies ahead to move.
  session_.rotation.current_position = 1;
  pause_singer(session_, p, ctx_);
  Session before = session_;
  EXPECT_TRUE(unpause_singer(session_, p));
  EXPECT_EQ(session_.rotation, before.rotation);
  session_.rotation.current_round = 1; // past the last round
  pause_singer(session_, p, ctx_);
  EXPECT_TRUE(unpause_singer(session_, p));
  // With the pointer beyond the last round, unpausing creates no new round.
  EXPECT_EQ(session_.rotation.rounds.size(), 1u);
}

TEST_F(PauseTest, UnpauseWithAPointerBeyondTheRoundAppends) {
  // A pointer beyond the current round's slot count comes only from a file; the moved slot is
  // appended and the request records where it went.
  const SingerId p = singer("Pat");
  place(p);
  const RequestId later = place(p).request_id; // round 2
  session_.rotation.current_position = 5;
  pause_singer(session_, p, ctx_);
  EXPECT_TRUE(unpause_singer(session_, p));
  EXPECT_EQ(slots(1).size(), 2u);
  EXPECT_EQ(slots(1)[1], later);
  EXPECT_EQ(request(later).round, 1u);
  EXPECT_EQ(request(later).position, 1u);
  // Round 2 keeps its single entry, now empty, after its slot moved to round 1, index 1.
  EXPECT_EQ(slots(2), (Slots{std::nullopt}));
}

TEST_F(PauseTest, ExpiryIsStrictAndWithdrawsTheSingersTurns) {
  const SingerId p = singer("Pat");
  const SingerId q = singer("Quin");
  const RequestId solo = place(p).request_id;
  const RequestId group = id<RequestId>(70);
  // The group's slot is appended straight to round 1, and the group request itself is given no
  // round or position.
  round(1).append(group, {p, q});
  Request g = Request::new_group(group, {p, q}, {}, {}, id<SongId>(71), true, clock_);
  session_.requests.emplace(group, g);
  const RequestId done = place(p).request_id; // round 2
  request(done).status = RequestStatus::Completed;
  // Pending has no slot and, not being a band song, starts as PendingApproval.
  const RequestId pending = id<RequestId>(72);
  session_.requests.emplace(
      pending, Request::new_group(pending, {p, q}, {}, {}, id<SongId>(73), false, clock_));
  pause_singer(session_, p, ctx_);
  pause_singer(session_, q, ctx_);
  session_.singers.get_mut(q)->pause_expires_at.reset(); // never expires

  const Session before = session_;
  // Expiry is strict: at exactly kT0 plus 3600 seconds nothing has expired, so nothing is returned
  // or changed.
  EXPECT_TRUE(check_pause_expiry(session_, kT0 + seconds(3600)).empty());
  EXPECT_EQ(session_, before);

  // One second later only Pat is returned, and Quin, whose expiry was cleared, stays paused.
  EXPECT_EQ(check_pause_expiry(session_, kT0 + seconds(3601)), std::vector<SingerId>{p});
  EXPECT_FALSE(session_.singers.get(p)->is_paused);
  EXPECT_TRUE(session_.singers.get(q)->is_paused);
  // Every slot holding Pat is emptied in place, including the group slot shared with Quin and the
  // completed request's round-2 slot.
  EXPECT_EQ(slots(1), (Slots{std::nullopt, std::nullopt}));
  EXPECT_EQ(slots(2), (Slots{std::nullopt}));
  EXPECT_EQ(request(solo).status, RequestStatus::Cancelled);
  EXPECT_EQ(request(group).status, RequestStatus::Cancelled);
  // The completed request keeps Completed, and the unslotted pending group keeps PendingApproval
  // even though Pat is in it.
  EXPECT_EQ(request(done).status, RequestStatus::Completed);
  EXPECT_EQ(request(pending).status, RequestStatus::PendingApproval);
}

} // namespace
} // namespace corvella::rotation
