/*
 * Checks the Request model: its solo and group constructors, approval queries, status names and
 * activity, and JSON reading and writing. new_solo gives a queued request with one singer.
 * new_group starts as PendingApproval with one pending approval per singer, unless it is a band
 * song, which is queued with no approvals. Requests write as JSON objects with null round,
 * position and modified_at until set. Reading tolerates a missing unresolved_guests or round but
 * requires approvals and is_band_song. A positional array form is also read.
 */
#include "corvella/rotation/engine/state_machine.h"
#include "corvella/rotation/models/request.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::id;
using fixtures::kT0;
namespace json = support::json;

// Fixed ids and a manual clock at kT0 make the expected JSON text and timestamps predictable.
class RequestTest : public ::testing::Test {
protected:
  support::ManualClock clock_{kT0};
  const RequestId r_ = id<RequestId>(10);
  const SongId song_ = id<SongId>(20);
  const SingerId a_ = id<SingerId>(1);
  const SingerId b_ = id<SingerId>(2);
  const SingerId c_ = id<SingerId>(3);
};

TEST_F(RequestTest, NewSoloIsQueuedWithoutSlot) {
  const Request r = Request::new_solo(r_, a_, "Ann", song_, clock_);
  EXPECT_EQ(r.singer_ids, std::vector<SingerId>{a_});
  EXPECT_EQ(r.stage_names, std::vector<std::string>{"Ann"});
  EXPECT_EQ(r.status, RequestStatus::Queued);
  EXPECT_EQ(r.submitted_at, kT0);
  // id<>(10) and id<>(20) show up as hex a and 14 in the last digits of the canonical text.
  EXPECT_EQ(json::to_json(r),
            R"({"id":"00000000-0000-4000-8000-00000000000a",)"
            R"("song_id":"00000000-0000-4000-8000-000000000014",)"
            R"("singer_ids":["00000000-0000-4000-8000-000000000001"],"stage_names":["Ann"],)"
            R"("status":"Queued","round":null,"position":null,)"
            R"("submitted_at":"2024-05-01T20:00:00Z","modified_at":null,"is_band_song":false,)"
            R"("approvals":[],"unresolved_guests":[]})");
}

TEST_F(RequestTest, NewGroupWaitsForApprovalsUnlessBandSong) {
  const Request group =
      Request::new_group(r_, {a_, b_}, {"Ann", "Bob", "guest"}, {"guest"}, song_, false, clock_);
  EXPECT_EQ(group.status, RequestStatus::PendingApproval);
  // The guest appears in stage names but gets no approval: approvals are made only for the entries
  // of singer_ids.
  EXPECT_EQ(group.approvals, (std::vector<GroupApproval>{{a_, ApprovalStatus::Pending, {}},
                                                         {b_, ApprovalStatus::Pending, {}}}));
  EXPECT_EQ(group.unresolved_guests, std::vector<std::string>{"guest"});
  // Construction sets no round, position or modification time.
  EXPECT_FALSE(group.round || group.position || group.modified_at);

  const Request band = Request::new_group(r_, {a_, b_}, {"Ann", "Bob"}, {}, song_, true, clock_);
  EXPECT_EQ(band.status, RequestStatus::Queued);
  EXPECT_TRUE(band.approvals.empty());
  EXPECT_TRUE(band.is_band_song);
}

TEST_F(RequestTest, ApprovalQueries) {
  Request r = Request::new_solo(r_, a_, "Ann", song_, clock_);
  // A solo request has no approvals, so all_approved holds vacuously and every singer counts as
  // accepted.
  EXPECT_TRUE(r.all_approved());
  EXPECT_FALSE(r.any_declined());
  EXPECT_EQ(r.accepted_singers(), r.singer_ids);

  r.singer_ids = {a_, b_, c_};
  r.approvals = {{a_, ApprovalStatus::Accepted, kT0},
                 {b_, ApprovalStatus::Declined, kT0},
                 {c_, ApprovalStatus::Pending, {}}};
  // Only explicitly Accepted singers count. One Pending entry makes all_approved false, and one
  // Declined entry makes any_declined true.
  EXPECT_EQ(r.accepted_singers(), std::vector<SingerId>{a_});
  EXPECT_FALSE(r.all_approved());
  EXPECT_TRUE(r.any_declined());
}

TEST_F(RequestTest, StatusTextsActiveStatesAndTransitionError) {
  struct Case {
    RequestStatus status;
    std::string_view text;
    bool active;
  };
  // The four states before and during a turn are active and the four end states are not. Each
  // status text doubles as its JSON string.
  const Case cases[] = {
      {RequestStatus::PendingApproval, "PendingApproval", true},
      {RequestStatus::PendingResolution, "PendingResolution", true},
      {RequestStatus::Queued, "Queued", true},
      {RequestStatus::Playing, "Playing", true},
      {RequestStatus::Completed, "Completed", false},
      {RequestStatus::Cancelled, "Cancelled", false},
      {RequestStatus::Rejected, "Rejected", false},
      {RequestStatus::Modified, "Modified", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_text(c.status), c.text);
    EXPECT_EQ(is_active(c.status), c.active) << c.text;
    EXPECT_EQ(json::to_json(c.status), fmt::format("\"{}\"", c.text));
    EXPECT_EQ(json::from_json<RequestStatus>(fmt::format("\"{}\"", c.text)), c.status);
  }
  // The transition error names both states by their status text.
  EXPECT_EQ(
      (StateTransitionError{RequestStatus::Completed, RequestStatus::PendingApproval}).message(),
      "invalid transition from Completed to PendingApproval");
}

TEST_F(RequestTest, StatusNamesAreExact) {
  // Status names are case-sensitive, and the error lists every accepted name in declaration order.
  EXPECT_EQ(json::from_json<RequestStatus>("\"queued\"").error().message(),
            "unknown variant `queued`, expected one of `PendingApproval`, `PendingResolution`, "
            "`Queued`, `Playing`, `Completed`, `Cancelled`, `Rejected`, `Modified`");
  // ApprovalStatus also reads from an object keyed by the variant name with a null value, but not
  // from a lowercase string.
  EXPECT_EQ(json::from_json<ApprovalStatus>(R"({"Accepted":null})"), ApprovalStatus::Accepted);
  EXPECT_FALSE(json::from_json<ApprovalStatus>("\"accepted\""));
}

TEST_F(RequestTest, JsonRoundTripWithSlotApprovalsAndGuests) {
  Request r = Request::new_group(r_, {a_, b_}, {"Ann", "Bob", "Cy"}, {"Cy"}, song_, false, clock_);
  r.round = 3;
  r.position = 1;
  r.approvals[0] = {a_, ApprovalStatus::Accepted, kT0};
  // Round-trips through the pretty style with a slot, one accepted approval and a guest set.
  const auto back = json::from_json<Request>(json::to_json(r, json::Style::Pretty));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, r);
}

TEST_F(RequestTest, MissingKeys) {
  const Request r = Request::new_solo(r_, a_, "Ann", song_, clock_);
  const std::string full = json::to_json(r);
  // Deletes one `,"key":value` pair from the compact text, expecting it to be present, and parses
  // what remains.
  const auto without = [&](std::string_view key, std::string_view value) {
    std::string text = full;
    const std::string part = fmt::format(",\"{}\":{}", key, value);
    const auto at = text.find(part);
    EXPECT_NE(at, std::string::npos) << key;
    text.erase(at, part.size());
    return json::from_json<Request>(text);
  };
  // unresolved_guests and round may be absent, reading as empty and unset, while approvals and
  // is_band_song must be present.
  const auto no_guests = without("unresolved_guests", "[]");
  ASSERT_TRUE(no_guests);
  EXPECT_TRUE(no_guests->unresolved_guests.empty());
  EXPECT_EQ(without("approvals", "[]").error().message(), "missing field `approvals`");
  EXPECT_EQ(without("is_band_song", "false").error().message(), "missing field `is_band_song`");
  const auto no_round = without("round", "null");
  ASSERT_TRUE(no_round);
  EXPECT_FALSE(no_round->round);
}

TEST_F(RequestTest, ArrayFormMayLeaveOffOnlyTheGuests) {
  // The array form lists the fields in the same order as the object keys, here with round 2 and
  // position 0.
  const std::string head =
      R"(["00000000-0000-4000-8000-00000000000a","00000000-0000-4000-8000-000000000014",)"
      R"(["00000000-0000-4000-8000-000000000001"],["Ann"],"Queued",2,0,)"
      R"("2024-05-01T20:00:00Z",null,false,[])";
  // Eleven elements are enough: only the last field, unresolved_guests, may be left off.
  const auto short_form = json::from_json<Request>(head + "]");
  ASSERT_TRUE(short_form) << short_form.error().message();
  EXPECT_EQ(short_form->round, 2u);
  EXPECT_TRUE(short_form->unresolved_guests.empty());
  const auto full_form = json::from_json<Request>(head + R"(,["g"]])");
  ASSERT_TRUE(full_form);
  EXPECT_EQ(full_form->unresolved_guests, std::vector<std::string>{"g"});
  // A thirteenth element is refused, so trailing extra values are not ignored.
  EXPECT_FALSE(json::from_json<Request>(head + R"(,[],1])"));
}

} // namespace
} // namespace corvella::rotation
