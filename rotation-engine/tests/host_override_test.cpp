/*
 * Tests the host override entry points: moving a request to another round or position, adding and
 * moving late arrivals, cancelling and removing requests, reassigning a slot's singer, and
 * renaming. SetUp builds one fixed layout. Each test moves the pointer or edits requests, then
 * checks slot contents through slots(), the round and position recorded on the Request, and its
 * status. Refusals compare the session with an earlier copy to show nothing changed.
 */
#include "corvella/rotation/engine/host_override.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::EngineTest;
using fixtures::id;
using fixtures::Slots;

class HostOverrideTest : public EngineTest {
protected:
  // Round 1 with one slot, and round 2 holding A, B, C; the pointer on round 2's first slot.
  void SetUp() override {
    a_ = singer("A");
    b_ = singer("B");
    c_ = singer("C");
    // W is placed first, so round 1 holds W at index 0 and the first requests of A, B and C at
    // indices 1 to 3.
    place(singer("W"));
    for (const SingerId& s : {a_, b_, c_}) {
      first_[s] = place(s).request_id; // round 1
    }
    for (const SingerId& s : {a_, b_, c_}) {
      second_.push_back(place(s).request_id); // round 2
    }
    // current_round counts from zero, so 1 puts the pointer in round 2.
    session_.rotation.current_round = 1;
  }
  void move(const RequestId& r, RoundNumber to, std::size_t pos) {
    // A failed ASSERT inside this helper ends only the helper, so the calling test keeps running
    // after a refused move.
    ASSERT_TRUE(host_move_singer(session_, r, to, pos));
  }

  SingerId a_, b_, c_;
  std::unordered_map<SingerId, RequestId> first_;
  std::vector<RequestId> second_; // A, B, C in round 2
};

TEST_F(HostOverrideTest, MoveToTheFrontIsOfferedNext) {
  const RequestId a = second_[0], b = second_[1], c = second_[2];
  move(c, 2, 0);
  // Inserting C at index 0 shifts A and B right. C's old slot, now at index 3, is the one emptied,
  // so the old slot is found after the shift.
  EXPECT_EQ(slots(2), (Slots{c, a, b, std::nullopt}));
  EXPECT_EQ(request(c).round, 2u);
  EXPECT_EQ(request(c).position, 0u);
  // The pointer is at the start of round 2, so the request moved to the front is offered next.
  EXPECT_EQ(get_next_up(session_, ctx_)->request_id, c);

  // B was shifted from index 1 to 2; removing it empties its own slot.
  host_remove_request(session_, b);
  EXPECT_EQ(slots(2), (Slots{c, a, std::nullopt, std::nullopt}));
  EXPECT_EQ(request(b).status, RequestStatus::Cancelled);
}

TEST_F(HostOverrideTest, MovePastTheEndAppendsAndRecordsTheRealIndex) {
  move(second_[0], 2, 99);
  // The old slot at index 0 empties and C's request lands at index 3 after the last slot. It
  // records 3, not the 99 asked for.
  EXPECT_EQ(slots(2), (Slots{std::nullopt, second_[1], second_[2], second_[0]}));
  EXPECT_EQ(request(second_[0]).position, 3u);
}

TEST_F(HostOverrideTest, MoveCreatesMissingRoundsAndRecordsTheRoundUsed) {
  // Round 3 is created empty so that round 4 can exist; B's old slot in round 2 is emptied, not
  // removed.
  move(second_[1], 4, 0);
  ASSERT_EQ(session_.rotation.rounds.size(), 4u);
  EXPECT_EQ(slots(3), Slots{});
  EXPECT_EQ(slots(4), Slots{second_[1]});
  EXPECT_EQ(slots(2)[1], std::nullopt);
  move(second_[1], 0, 0); // round 0 addresses round 1
  EXPECT_EQ(slots(1).front(), second_[1]);
  EXPECT_EQ(request(second_[1]).round, 1u);
  EXPECT_EQ(request(second_[1]).position, 0u);
  // Leaving round 4 leaves an empty slot there rather than shrinking the round.
  EXPECT_EQ(slots(4), Slots{std::nullopt});
  // A later move still finds the slot.
  move(second_[1], 2, 0);
  // This move finds B's slot through its recorded round 1, not the 0 that was asked for.
  EXPECT_EQ(slots(1).front(), std::nullopt);
}

TEST_F(HostOverrideTest, ARequestMovedToRoundZeroIsRemovedFromWhereItWent) {
  const RequestId b = second_[1];
  move(b, 0, 0);
  // Everything else in round 1 is expected to be unchanged; only B's slot empties on removal.
  Slots expected = slots(1);
  ASSERT_EQ(expected.front(), b);
  expected.front() = std::nullopt;
  host_remove_request(session_, b);
  EXPECT_EQ(slots(1), expected);
  EXPECT_EQ(request(b).status, RequestStatus::Cancelled);
}

TEST_F(HostOverrideTest, MoveKeepsStateAndUsesTheRequestsSingers) {
  const RequestId done = first_[a_];
  request(done).status = RequestStatus::Completed;
  // Index 1 of round 1 is A's first request, since W sits at index 0.
  round(1).set_empty(1);
  move(done, 2, 0);
  EXPECT_EQ(std::get<Occupied>(round(2).entries[0]).singer_ids, std::vector<SingerId>{a_});
  EXPECT_EQ(request(done).status, RequestStatus::Completed);
  // The moved slot now at index 0 is Completed, so next-up passes over it to A's second request at
  // index 1.
  EXPECT_EQ(get_next_up(session_, ctx_)->request_id, second_[0]); // skipped for its state
}

TEST_F(HostOverrideTest, MoveOfUnknownOrSlotlessRequestDoesNothing) {
  const Session before = session_;
  // Unknown ids and requests with no round are accepted without any change, so the helper's ASSERT
  // passes.
  move(id<RequestId>(500), 1, 0);
  Request slotless = Request::new_solo(id<RequestId>(501), a_, "A", id<SongId>(502), clock_);
  session_.requests.emplace(slotless.id, slotless);
  const Session with_slotless = session_;
  move(slotless.id, 1, 0);
  EXPECT_EQ(session_, with_slotless);
  session_.requests.erase(slotless.id);
  EXPECT_EQ(session_, before);
}

TEST_F(HostOverrideTest, FarRoundsAreRefusedAndNothingChanges) {
  const Session before = session_;
  const auto far = host_move_singer(session_, second_[0], 4294967295u, 0);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(),
            "round 4294967295 is out of reach: the rotation has 2 rounds and can grow to round 5");
  // Round 6 is refused and round 5 accepted, matching the reach of 5 in the message.
  EXPECT_FALSE(host_move_singer(session_, second_[0], 6, 0));
  EXPECT_EQ(session_, before);
  EXPECT_TRUE(host_move_singer(session_, second_[0], 5, 0));

  // A pointer far past the rounds (only from a file) cannot make a late arrival allocate.
  session_.rotation.current_round = 4000000000u;
  const Session moved = session_;
  const RequestId late = first_[b_];
  const auto refused = host_add_late_arrival(session_, b_, late, true);
  ASSERT_FALSE(refused);
  // The late arrival targets the round after the pointer, 4000000002. The reach shown equals the 5
  // rounds that now exist, and with 2 rounds in a later test it is 2.
  EXPECT_EQ(refused.error(),
            (HostOverrideError{HostOverrideError::RoundOutOfReach{4000000002u, 5}}));
  EXPECT_EQ(session_, moved);
}

TEST_F(HostOverrideTest, LateArrivalGoesFirstInTheNextRound) {
  session_.rotation.current_round = 0;
  const RequestId r = id<RequestId>(600);
  session_.requests.emplace(r, Request::new_solo(r, a_, "A", id<SongId>(601), clock_));
  ASSERT_TRUE(host_add_late_arrival(session_, a_, r, true));
  // With the flag true, the request is inserted before A, B and C in round 2, which grows to four
  // slots.
  EXPECT_EQ(slots(2).front(), r);
  EXPECT_EQ(slots(2).size(), 4u);
  EXPECT_EQ(request(r).round, 2u);
  EXPECT_EQ(request(r).position, 0u);
}

TEST_F(HostOverrideTest, LateArrivalNextRoundIsCreatedWhenMissing) {
  session_.rotation.current_round = 1; // round 2 is being played
  const RequestId r = id<RequestId>(600);
  session_.requests.emplace(r, Request::new_solo(r, a_, "A", id<SongId>(601), clock_));
  ASSERT_TRUE(host_add_late_arrival(session_, a_, r, true));
  // Round 3 does not exist, so it is created holding only this request.
  EXPECT_EQ(slots(3), Slots{r});
  EXPECT_EQ(request(r).status, RequestStatus::Queued);
}

TEST_F(HostOverrideTest, LateArrivalAtTheEndOfTheCurrentRoundPastTheLast) {
  session_.rotation.current_round = 2; // after the last round
  const RequestId r = id<RequestId>(600);
  const SingerId stranger = id<SingerId>(602); // need not exist
  session_.requests.emplace(r, Request::new_solo(r, a_, "A", id<SongId>(601), clock_));
  ASSERT_TRUE(host_add_late_arrival(session_, stranger, r, false));
  ASSERT_EQ(session_.rotation.rounds.size(), 3u);
  EXPECT_EQ(slots(3), Slots{r});
  // The slot takes the singer passed in, not the request's own singer A.
  EXPECT_EQ(std::get<Occupied>(round(3).entries[0]).singer_ids, std::vector<SingerId>{stranger});
  EXPECT_EQ(request(r).round, 3u);
  EXPECT_EQ(request(r).position, 0u);
  // The flag false in a round with slots appends.
  session_.rotation.current_round = 1;
  ASSERT_TRUE(host_add_late_arrival(session_, a_, r, false));
  // With the flag false, the request is appended to the current round at index 3. Unlike
  // host_move_late_arrival, this leaves its round 3 slot filled.
  EXPECT_EQ(slots(2).back(), r);
  EXPECT_EQ(request(r).position, 3u);
  EXPECT_EQ(slots(3), Slots{r}); // the earlier slot stays
}

TEST_F(HostOverrideTest, LateArrivalForAnUnknownRequestIsRefused) {
  const Session before = session_;
  const auto out = host_add_late_arrival(session_, a_, id<RequestId>(700), true);
  ASSERT_FALSE(out);
  // The message embeds the id's text exactly as the fixture builds it.
  EXPECT_EQ(out.error().message(), "request not found: 00000000-0000-4000-8000-0000000002bc");
  EXPECT_EQ(session_, before);
}

TEST_F(HostOverrideTest, MovedLateArrivalEmptiesItsEarlierSlot) {
  const RequestId a = second_[0], b = second_[1], c = second_[2];
  // Round 2 is being played: C's slot in round 2 empties and C goes first in round 3.
  ASSERT_TRUE(host_move_late_arrival(session_, c_, c));
  // C's old slot at index 2 of round 2 empties, while round 3 is created with C first.
  EXPECT_EQ(slots(2), (Slots{a, b, std::nullopt}));
  EXPECT_EQ(slots(3), Slots{c});
  // Round 1 is being played: the earlier slot is in the target round itself, and the one
  // emptied is B's own, not the slot the insertion shifts to its index.
  session_.rotation.current_round = 0;
  ASSERT_TRUE(host_move_late_arrival(session_, b_, b));
  EXPECT_EQ(slots(2), (Slots{b, a, std::nullopt, std::nullopt}));
  EXPECT_EQ(request(b).round, 2u);
  EXPECT_EQ(request(b).position, 0u);
  // The singer argument fills the new slot.
  EXPECT_EQ(std::get<Occupied>(round(2).entries[0]).singer_ids, std::vector<SingerId>{b_});
}

TEST_F(HostOverrideTest, RefusedMovedLateArrivalKeepsItsEarlierSlot) {
  session_.rotation.current_round = 4000000000u; // only from a file
  const Session before = session_;
  const auto far = host_move_late_arrival(session_, a_, second_[0]);
  ASSERT_FALSE(far);
  // Here the reach reported equals the 2 existing rounds.
  EXPECT_EQ(far.error(), (HostOverrideError{HostOverrideError::RoundOutOfReach{4000000002u, 2}}));
  const auto unknown = host_move_late_arrival(session_, a_, id<RequestId>(700));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            (HostOverrideError{HostOverrideError::RequestNotFound{id<RequestId>(700)}}));
  // Both refusals leave the session unchanged, including A's slot in round 2.
  EXPECT_EQ(session_, before);
}

TEST_F(HostOverrideTest, CancelAndRemoveByState) {
  const struct {
    RequestStatus from;
    RequestStatus after_cancel;
  } cases[] = {
      {RequestStatus::Queued, RequestStatus::Cancelled},
      {RequestStatus::Playing, RequestStatus::Cancelled},
      {RequestStatus::PendingApproval, RequestStatus::Cancelled},
      {RequestStatus::Rejected, RequestStatus::Cancelled},
      {RequestStatus::Completed, RequestStatus::Completed},
      {RequestStatus::Modified, RequestStatus::Modified},
  };
  for (const auto& c : cases) {
    const RequestId r = second_[0];
    request(r).status = c.from;
    cancel_request(session_, r);
    EXPECT_EQ(request(r).status, c.after_cancel) << status_text(c.from);
    request(r).status = c.from;
    host_remove_request(session_, r);
    EXPECT_EQ(request(r).status, RequestStatus::Cancelled);
  }
  // Round 2's first slot is empty after the repeated cancels and removals.
  EXPECT_EQ(slots(2)[0], std::nullopt);
  // A request without a slot still changes state.
  Request slotless = Request::new_solo(id<RequestId>(501), a_, "A", id<SongId>(502), clock_);
  session_.requests.emplace(slotless.id, slotless);
  cancel_request(session_, slotless.id);
  EXPECT_EQ(request(slotless.id).status, RequestStatus::Cancelled);
}

TEST_F(HostOverrideTest, ReassignSlot) {
  const RequestId r = second_[1];
  const SingerId d = singer("D");
  request(r).singer_ids = {b_, c_, b_};
  std::get<Occupied>(round(2).entries[1]).singer_ids = {b_, c_, b_};
  // Every occurrence of B becomes D, in both the request and the slot.
  host_reassign_slot(session_, r, b_, d);
  EXPECT_EQ(request(r).singer_ids, (std::vector<SingerId>{d, c_, d}));
  EXPECT_EQ(std::get<Occupied>(round(2).entries[1]).singer_ids, (std::vector<SingerId>{d, c_, d}));
  // Stage names keep the name recorded when B's request was placed.
  EXPECT_EQ(request(r).stage_names, std::vector<std::string>{"B"});
}

TEST_F(HostOverrideTest, ChangeStageNameKeepsRecordedNames) {
  change_stage_name(session_, a_, "Ace");
  EXPECT_EQ(session_.singers.get(a_)->stage_name, "Ace");
  EXPECT_EQ(request(second_[0]).stage_names, std::vector<std::string>{"A"});
  std::vector<SingerId> ids = {a_, b_, a_, c_};
  // Every occurrence of the id is removed, not just the first.
  remove_singer_id(ids, a_);
  EXPECT_EQ(ids, (std::vector<SingerId>{b_, c_}));
}

} // namespace
} // namespace corvella::rotation
