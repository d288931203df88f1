/*
 * Tests group placement through place_group, place_approved_group and modify_request, on a session
 * built by the shared EngineTest fixture. Each test fills the session with singers, bands,
 * performed songs or earlier requests, calls one entry point, then checks the outcome or error
 * text, the stored Request and the round slots. Refusal tests copy the session first and compare
 * it afterwards, so they also check that a refused call leaves it equal. The modify tests check
 * the opposite for late refusals: the old request stays replaced.
 */
#include "corvella/rotation/bands.h"
#include "corvella/rotation/engine/placement.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::Slots;

class GroupPlacementTest : public fixtures::EngineTest {
protected:
  // A singer with an account, who may be invited to group songs.
  SingerId member(std::string name) {
    const SingerId id = singer(std::move(name));
    // Setting an account id after add_singer is what lets the account check accept this singer;
    // singers made with plain singer() have none, which the refusal cases rely on.
    session_.singers.get_mut(id)->account_id = ctx_.new_id<AccountId>();
    return id;
  }

  // Returns place_group's result unchecked, unlike the fixture's place(), so tests can inspect
  // refusals; band defaults to false.
  std::expected<PlacementOutcome, PlacementError> group(std::vector<SingerId> singers,
                                                        std::vector<std::string> guests,
                                                        const SongId& song, bool band = false) {
    return place_group(session_, std::move(singers), std::move(guests), song, band, ctx_);
  }
};

// Where a case breaks several rules, the expected message shows which check runs first: size, then
// singer lookup, then song duplicate, then band membership when the flag is set, then accounts.
TEST_F(GroupPlacementTest, RefusalsComeInCheckOrder) {
  const SingerId a = member("Ann");
  const SingerId b = member("Bo");
  const SingerId c = member("Cy");
  const SingerId plain = singer("Dee"); // no account, no band
  const SingerId band1 = singer("Eve");
  const SingerId band2 = singer("Fay");
  create_band(session_, "Duo", {band1, band2}, ctx_);
  const SingerId outsider = singer("Gil");
  const SongId taken = ctx_.new_id<SongId>();
  // A is recorded as having performed this song, so every duplicate message below names "Ann" even
  // when A is not in the group.
  session_.performed_log.add(taken, {a}, clock_);
  const SongId fresh = ctx_.new_id<SongId>();
  const SingerId unknown = ctx_.new_id<SingerId>();
  // Five ids that were never added give a group of five, so the size refusal must come before any
  // singer lookup.
  std::vector<SingerId> five_unknown;
  for (int i = 0; i < 5; ++i) {
    five_unknown.push_back(ctx_.new_id<SingerId>());
  }

  struct Case {
    const char* name;
    std::vector<SingerId> singers;
    std::vector<std::string> guests;
    SongId song;
    bool band;
    std::string message;
  };
  // Size counts singers plus guests: {a, b, c} with two guests gives 5, and a lone guest gives 1
  // even with the band flag set.
  const Case cases[] = {
      {"one singer", {a}, {}, fresh, false, "group must have 2-4 singers, got 1"},
      {"nobody", {}, {}, fresh, false, "group must have 2-4 singers, got 0"},
      {"one guest", {}, {"g"}, fresh, true, "group must have 2-4 singers, got 1"},
      {"three singers two guests",
       {a, b, c},
       {"g", "h"},
       fresh,
       false,
       "group must have 2-4 singers, got 5"},
      {"size before singers", five_unknown, {}, fresh, false, "group must have 2-4 singers, got 5"},
      {"unknown singer",
       {a, unknown},
       {},
       taken,
       false,
       "singer not found: " + unknown.to_string()},
      {"song before accounts",
       {plain, outsider},
       {},
       taken,
       false,
       "song already queued/performed by Ann"},
      {"song before band",
       {band1, outsider},
       {},
       taken,
       true,
       "song already queued/performed by Ann"},
      {"band member and a guest",
       {band1},
       {"g"},
       fresh,
       true,
       "invalid band group: not all singers are in the same band"},
      {"band member and an outsider",
       {band1, outsider},
       {},
       fresh,
       true,
       "invalid band group: not all singers are in the same band"},
      {"band flag, accounts but no band",
       {a, b},
       {},
       fresh,
       true,
       "invalid band group: not all singers are in the same band"},
      {"one singer without account",
       {a, plain, b},
       {},
       fresh,
       false,
       "non-account singer cannot participate in group songs"},
      {"band members without the flag",
       {band1, band2},
       {},
       fresh,
       false,
       "non-account singer cannot participate in group songs"},
  };
  for (const Case& c : cases) {
    // The copy is compared after the call, so each case also proves the refusal left no partial
    // change, and the cases cannot affect each other.
    const Session before = session_;
    auto out = group(c.singers, c.guests, c.song, c.band);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().message(), c.message) << c.name;
    EXPECT_EQ(session_, before) << c.name << ": a refused group changes nothing";
  }
}

TEST_F(GroupPlacementTest, SizeCountsSingersAndGuests) {
  const SingerId a = member("Ann");
  const SingerId b = member("Bo");
  // Two singers plus two guests make 4, the upper bound, so guests count toward the size without
  // causing a refusal.
  EXPECT_TRUE(group({a, b}, {"g", "h"}, ctx_.new_id<SongId>()));
}

TEST_F(GroupPlacementTest, AGroupWithAccountsWaitsForApprovalsWithoutASlot) {
  const SingerId a = member("Ann");
  const SingerId b = member("Bo");
  const SongId song = ctx_.new_id<SongId>();
  auto out = group({a, b}, {"Guest"}, song);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->kind, PlacementKind::AwaitingApprovals);
  // A waiting outcome reports round and position as 0, while the stored request leaves both unset.
  EXPECT_EQ(out->round, 0u);
  EXPECT_EQ(out->position, 0u);
  const Request& r = request(out->request_id);
  EXPECT_EQ(r.status, RequestStatus::PendingApproval);
  EXPECT_FALSE(r.round.has_value());
  EXPECT_FALSE(r.position.has_value());
  EXPECT_EQ(r.singer_ids, (std::vector{a, b}));
  // Stage names hold the singers' names in order, followed by the guest names.
  EXPECT_EQ(r.stage_names, (std::vector<std::string>{"Ann", "Bo", "Guest"}));
  EXPECT_EQ(r.unresolved_guests, std::vector<std::string>{"Guest"});
  EXPECT_FALSE(r.is_band_song);
  // There is one approval per singer, in singer order, and none for guests.
  ASSERT_EQ(r.approvals.size(), 2u);
  EXPECT_EQ(r.approvals[0].singer_id, a);
  EXPECT_EQ(r.approvals[1].singer_id, b);
  for (const GroupApproval& ap : r.approvals) {
    EXPECT_EQ(ap.status, ApprovalStatus::Pending);
    EXPECT_FALSE(ap.responded_at.has_value());
  }
  // No round is created while approvals are pending. A later solo of the same song by A is
  // refused, with the holder named "Unknown", so the waiting request already holds the song.
  EXPECT_TRUE(session_.rotation.rounds.empty());
  // The waiting request holds the song.
  EXPECT_EQ(place_solo(session_, a, song, ctx_).error().message(),
            "song already queued/performed by Unknown");
}

TEST_F(GroupPlacementTest, ABandSongIsQueuedInTheLowestRoundFreeForAllItsSingers) {
  const SingerId a = singer("Ann");
  const SingerId b = singer("Bo");
  create_band(session_, "Duo", {a, b}, ctx_);
  place(a);            // round 1
  place(b);            // round 1
  place(singer("Cy")); // round 1: round 2 is the first free for both A and B
  // Only round 1 exists, and A and B each hold a slot there. The band song therefore needs round
  // 2, which is created for it with the song at index 0.
  ASSERT_EQ(session_.rotation.rounds.size(), 1u);
  auto out = group({a, b}, {"Guest"}, ctx_.new_id<SongId>(), true);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->kind, PlacementKind::Placed);
  EXPECT_EQ(out->round, 2u);
  EXPECT_EQ(out->position, 0u);
  const Request& r = request(out->request_id);
  EXPECT_EQ(r.status, RequestStatus::Queued);
  EXPECT_TRUE(r.is_band_song);
  // A and B have no accounts, yet the band song is queued at once with no approvals.
  EXPECT_TRUE(r.approvals.empty());
  EXPECT_EQ(r.round, 2u);
  EXPECT_EQ(r.position, 0u);
  // Guests have no place in the slot.
  EXPECT_EQ(std::get<Occupied>(round(2).entries[0]).singer_ids, (std::vector{a, b}));
}

TEST_F(GroupPlacementTest, AGroupOfGuestsIsQueuedAtTheEndOfRoundOneWithoutSingers) {
  const SingerId a = singer("Ann");
  // Two solos by A give rounds 1 and 2 one slot each.
  place(a);
  place(a);
  session_.rotation.current_round = 1; // the pointer stands in round 2
  auto out = group({}, {"g", "h"}, ctx_.new_id<SongId>());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->kind, PlacementKind::Placed);
  // No singer restricts the round, so the group goes to the end of round 1, at index 1 after A's
  // slot, although the pointer is in round 2.
  EXPECT_EQ(out->round, 1u);
  EXPECT_EQ(out->position, 1u);
  EXPECT_EQ(request(out->request_id).status, RequestStatus::Queued);
  EXPECT_TRUE(std::get<Occupied>(round(1).entries[1]).singer_ids.empty());
}

TEST_F(GroupPlacementTest, ApprovedGroupIsNotItsOwnDuplicate) {
  const SingerId a = member("Ann");
  const SingerId b = member("Bo");
  auto out = group({a, b}, {}, ctx_.new_id<SongId>());
  ASSERT_TRUE(out);
  // Approvals are set to Accepted directly on the stored request before placing it.
  for (GroupApproval& ap : request(out->request_id).approvals) {
    ap.status = ApprovalStatus::Accepted;
  }
  // The waiting request still holds its song, so this only succeeds if the duplicate check skips
  // the request being placed.
  auto placed = place_approved_group(session_, out->request_id);
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_EQ(placed->request_id, out->request_id);
  EXPECT_EQ(placed->kind, PlacementKind::Placed);
  EXPECT_EQ(placed->round, 1u);
  EXPECT_EQ(request(out->request_id).status, RequestStatus::Queued);
  // The same request id now fills round 1's only slot; no new request is made.
  EXPECT_EQ(slots(1), (Slots{out->request_id}));
}

TEST_F(GroupPlacementTest, ApprovedGroupRefusals) {
  const SingerId a = member("Ann");
  const SingerId b = member("Bo");
  const SongId song = ctx_.new_id<SongId>();
  auto waiting = group({a, b}, {}, song);
  ASSERT_TRUE(waiting);
  const RequestId id = waiting->request_id;

  // Nobody accepted yet: no singers and no guests.
  EXPECT_EQ(place_approved_group(session_, id).error().message(),
            "group must have 2-4 singers, got 0");
  // The song was performed meanwhile (another holder).
  for (GroupApproval& ap : request(id).approvals) {
    ap.status = ApprovalStatus::Accepted;
  }
  // B is logged as having performed the song. This holder is not the waiting request itself, so
  // placement is refused and names Bo.
  session_.performed_log.add(song, {b}, clock_);
  const Session before = session_;
  EXPECT_EQ(place_approved_group(session_, id).error().message(),
            "song already queued/performed by Bo");
  EXPECT_EQ(session_, before);

  const RequestId unknown = ctx_.new_id<RequestId>();
  EXPECT_EQ(place_approved_group(session_, unknown).error().message(),
            "request not found: " + unknown.to_string());
  // A queued solo request is not a waiting group, and it is reported as RequestNotFound with its
  // own id, the same as an unknown id.
  const PlacementOutcome solo = place(a);
  EXPECT_EQ(place_approved_group(session_, solo.request_id).error(),
            PlacementError{PlacementError::RequestNotFound{solo.request_id}});
}

TEST_F(GroupPlacementTest, ModifyPlacesTheNewRequestOutsideTheReplacedRound) {
  const SingerId a = singer("Ann");
  place(a);
  const PlacementOutcome second = place(a);
  ASSERT_EQ(second.round, 2u);
  const SongId song = ctx_.new_id<SongId>();
  // The old request becomes Modified and its round 2 slot empties, but it keeps round 2 and
  // position 0. A's round 1 request and that recorded round push the new request to round 3.
  auto out = modify_request(session_, second.request_id, song, {a}, ctx_);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_NE(out->request_id, second.request_id);
  EXPECT_EQ(out->round, 3u);
  const Request& old = request(second.request_id);
  EXPECT_EQ(old.status, RequestStatus::Modified);
  EXPECT_EQ(old.round, 2u);
  EXPECT_EQ(old.position, 0u);
  EXPECT_EQ(slots(2), (Slots{std::nullopt}));
  EXPECT_EQ(request(out->request_id).song_id, song);
}

TEST_F(GroupPlacementTest, ModifyKeepingTheSongSucceeds) {
  const SingerId a = singer("Ann");
  const SongId song = ctx_.new_id<SongId>();
  const PlacementOutcome first = place(a, song);
  // The new request reuses the song the replaced request held, so the duplicate check does not
  // count the replaced request.
  auto out = modify_request(session_, first.request_id, song, {a}, ctx_);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(request(out->request_id).status, RequestStatus::Queued);
}

TEST_F(GroupPlacementTest, ModifyWithoutSingersFailsAfterReplacing) {
  const SingerId a = singer("Ann");
  const PlacementOutcome first = place(a);
  // The old request is already Modified and its slot emptied before the size check fails, so the
  // refusal does not restore it.
  auto out = modify_request(session_, first.request_id, ctx_.new_id<SongId>(), {}, ctx_);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "group must have 2-4 singers, got 0");
  EXPECT_EQ(request(first.request_id).status, RequestStatus::Modified);
  EXPECT_EQ(slots(1), (Slots{std::nullopt}));
}

TEST_F(GroupPlacementTest, ModifyToBandMembersPlacesABandSong) {
  const SingerId a = singer("Ann");
  const SingerId b = singer("Bo");
  create_band(session_, "Duo", {a, b}, ctx_);
  const PlacementOutcome first = place(a);
  // modify_request takes no band flag. With both singers in one band, the new request becomes a
  // band song even though neither has an account.
  auto out = modify_request(session_, first.request_id, ctx_.new_id<SongId>(), {a, b}, ctx_);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->kind, PlacementKind::Placed);
  EXPECT_TRUE(request(out->request_id).is_band_song);
  EXPECT_EQ(out->round, 2u); // round 1 is still recorded by the replaced request for A
}

TEST_F(GroupPlacementTest, ModifyToSingersWithoutAccountsIsRefusedAfterReplacing) {
  const SingerId a = singer("Ann");
  const SingerId b = singer("Bo");
  const PlacementOutcome first = place(a);
  // Two plain singers outside any band fail the account check, which runs after the old request
  // has been replaced.
  auto out = modify_request(session_, first.request_id, ctx_.new_id<SongId>(), {a, b}, ctx_);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "non-account singer cannot participate in group songs");
  EXPECT_EQ(request(first.request_id).status, RequestStatus::Modified);
}

TEST_F(GroupPlacementTest, ModifyOfAnUnknownRequestChangesNothing) {
  const SingerId a = singer("Ann");
  place(a);
  const Session before = session_;
  const RequestId unknown = ctx_.new_id<RequestId>();
  // An unknown id is refused before anything changes, unlike the refusals above that come after
  // replacing.
  auto out = modify_request(session_, unknown, ctx_.new_id<SongId>(), {a}, ctx_);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "request not found: " + unknown.to_string());
  EXPECT_EQ(session_, before);
}

} // namespace
} // namespace corvella::rotation
