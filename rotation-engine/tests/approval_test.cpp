/*
 * Tests group invitations. The group placed here waits for approvals, and each invited singer
 * answers through respond_to_group_invite, which in these tests returns true on the answer that
 * completes the set of responses. Once every answer is Accepted the request is queued into the
 * rotation. Otherwise proceed_with_partial_group can go ahead with the singers who accepted. The
 * tests also cover changed answers, ignored answers, a placement that fails at final approval, and
 * cancellation of a waiting invitation.
 */
#include "corvella/rotation/engine/approval.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using namespace std::chrono_literals;
using fixtures::Slots;

class ApprovalTest : public fixtures::EngineTest {
protected:
  // Both members get accounts before each test, so invite() finds its request awaiting approvals.
  void SetUp() override {
    a_ = member("Ann");
    b_ = member("Bo");
  }

  // Registers a singer and gives it an account id drawn from ctx_.
  SingerId member(std::string name) {
    const SingerId id = singer(std::move(name));
    session_.singers.get_mut(id)->account_id = ctx_.new_id<AccountId>();
    return id;
  }

  // A group request of A and B (and the guests) waiting for approvals.
  RequestId invite(std::vector<std::string> guests = {}) {
    auto out = place_group(session_, {a_, b_}, std::move(guests), song_, false, ctx_);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    EXPECT_EQ(out->kind, PlacementKind::AwaitingApprovals);
    return out->request_id;
  }

  bool answer(const RequestId& id, const SingerId& s, ApprovalStatus status) {
    return respond_to_group_invite(session_, id, s, status, ctx_);
  }

  SingerId a_;
  SingerId b_;
  // Drawn once per test, so every invite and the later solo placement use the same song.
  SongId song_ = ctx_.new_id<SongId>();
};

TEST_F(ApprovalTest, EveryoneAcceptingPlacesTheGroup) {
  const RequestId id = invite();
  EXPECT_FALSE(answer(id, a_, ApprovalStatus::Accepted));
  EXPECT_EQ(request(id).status, RequestStatus::PendingApproval);
  // The first responder's approval records the clock time of the answer.
  EXPECT_EQ(request(id).approvals[0].responded_at, clock_.now());
  clock_.advance(5s);
  EXPECT_TRUE(answer(id, b_, ApprovalStatus::Accepted));
  const Request& r = request(id);
  EXPECT_EQ(r.status, RequestStatus::Queued);
  EXPECT_EQ(r.round, 1u);
  EXPECT_EQ(r.position, 0u);
  // The second answer is stamped 5 s later than the first.
  EXPECT_EQ(r.approvals[1].responded_at, clock_.now());
  // Placement puts the group in round 1 at slot 0, with both singers in invite order.
  EXPECT_EQ(slots(1), (Slots{id}));
  EXPECT_EQ(std::get<Occupied>(round(1).entries[0]).singer_ids, (std::vector{a_, b_}));
}

TEST_F(ApprovalTest, ADeclineSettlesOnceEveryoneHasAnswered) {
  const RequestId id = invite();
  EXPECT_FALSE(answer(id, a_, ApprovalStatus::Declined));
  EXPECT_TRUE(answer(id, b_, ApprovalStatus::Accepted));
  EXPECT_EQ(request(id).status, RequestStatus::PendingApproval);
  // Without a guest, one accepted singer is not a group.
  auto out = proceed_with_partial_group(session_, id);
  ASSERT_FALSE(out);
  // One accepted singer plus no guests counts as one, below the range of 2 to 4; the request keeps
  // waiting.
  EXPECT_EQ(out.error().message(), "group must have 2-4 singers, got 1");
  EXPECT_EQ(request(id).status, RequestStatus::PendingApproval);
}

TEST_F(ApprovalTest, PartialGroupWithAGuestGoesAheadWithThoseWhoAccepted) {
  const RequestId id = invite({"Guest"});
  EXPECT_FALSE(answer(id, a_, ApprovalStatus::Declined));
  EXPECT_TRUE(answer(id, b_, ApprovalStatus::Accepted));
  auto out = proceed_with_partial_group(session_, id);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->request_id, id);
  const Request& r = request(id);
  EXPECT_EQ(r.status, RequestStatus::Queued);
  // singer_ids narrows to the singer who accepted. stage_names still lists every invited name and
  // the guest, and both approvals are kept.
  EXPECT_EQ(r.singer_ids, std::vector{b_});
  EXPECT_EQ(r.stage_names, (std::vector<std::string>{"Ann", "Bo", "Guest"}));
  EXPECT_EQ(r.approvals.size(), 2u);
  EXPECT_EQ(r.unresolved_guests, std::vector<std::string>{"Guest"});
  // The slot holds Bo alone; the guest is counted only for the group size.
  EXPECT_EQ(std::get<Occupied>(round(1).entries[0]).singer_ids, std::vector{b_});
}

TEST_F(ApprovalTest, AnswersCanChangeAndPendingIsStoredAsGiven) {
  const RequestId id = invite();
  EXPECT_FALSE(answer(id, a_, ApprovalStatus::Declined));
  // Pending is stored as an answer and stamped with a time, yet it does not settle the request.
  EXPECT_FALSE(answer(id, a_, ApprovalStatus::Pending));
  EXPECT_EQ(request(id).approvals[0].status, ApprovalStatus::Pending);
  EXPECT_TRUE(request(id).approvals[0].responded_at.has_value());
  EXPECT_FALSE(answer(id, a_, ApprovalStatus::Accepted));
  EXPECT_TRUE(answer(id, b_, ApprovalStatus::Accepted));
  EXPECT_EQ(request(id).status, RequestStatus::Queued);
}

TEST_F(ApprovalTest, UnknownRequestsAndUninvitedSingersChangeNothing) {
  const RequestId id = invite();
  const SingerId stranger = member("Cy");
  const Session before = session_;
  // An uninvited singer and an unknown request are both ignored, and the whole session matches the
  // copy.
  EXPECT_FALSE(answer(id, stranger, ApprovalStatus::Accepted));
  EXPECT_FALSE(answer(ctx_.new_id<RequestId>(), a_, ApprovalStatus::Accepted));
  EXPECT_EQ(session_, before);
}

TEST_F(ApprovalTest, AFailedPlacementLeavesTheRequestWaitingAllAccepted) {
  const RequestId id = invite();
  EXPECT_FALSE(answer(id, a_, ApprovalStatus::Accepted));
  // Logging the song as performed makes placement fail at final acceptance. The request keeps
  // waiting with every approval in, and the rotation stays empty.
  session_.performed_log.add(song_, {a_}, clock_); // the song is sung meanwhile
  EXPECT_TRUE(answer(id, b_, ApprovalStatus::Accepted));
  const Request& r = request(id);
  EXPECT_EQ(r.status, RequestStatus::PendingApproval);
  EXPECT_TRUE(r.all_approved());
  EXPECT_TRUE(session_.rotation.rounds.empty());
  EXPECT_EQ(proceed_with_partial_group(session_, id).error().message(),
            "song already queued/performed by Ann");
}

TEST_F(ApprovalTest, CancelOnlyWhileWaiting) {
  const RequestId waiting = invite();
  cancel_pending_approval(session_, waiting);
  EXPECT_EQ(request(waiting).status, RequestStatus::Cancelled);
  // A cancelled invitation is no longer placed, even when everyone accepts.
  EXPECT_FALSE(answer(waiting, a_, ApprovalStatus::Accepted));
  EXPECT_TRUE(answer(waiting, b_, ApprovalStatus::Accepted));
  EXPECT_EQ(request(waiting).status, RequestStatus::Cancelled);
  EXPECT_TRUE(session_.rotation.rounds.empty());

  const PlacementOutcome solo = place(a_);
  const Session before = session_;
  // A queued solo and an unknown id are not waiting for approval, so cancelling them leaves the
  // session unchanged.
  cancel_pending_approval(session_, solo.request_id);
  cancel_pending_approval(session_, ctx_.new_id<RequestId>());
  EXPECT_EQ(session_, before);
}

TEST_F(ApprovalTest, ACancelledInvitationFreesTheSong) {
  const RequestId id = invite();
  cancel_pending_approval(session_, id);
  // After the cancellation the same song can be placed solo by a former invitee.
  EXPECT_TRUE(place_solo(session_, a_, song_, ctx_));
}

} // namespace
} // namespace corvella::rotation
