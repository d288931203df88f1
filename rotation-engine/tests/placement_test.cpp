/*
 * Checks how requests are placed into rounds and when a song is refused as already taken. A
 * request goes to the lowest round in which none of its singers already has a turn, appended to
 * that round, with round and position written back onto the request. Completed or cancelled turns
 * still occupy their round. find_lowest_free_round_for_singers also counts requests whose
 * unresolved guest names match a singer's stage name ignoring case. place_solo refuses unknown
 * singers and songs queued or performed before, naming the holder and leaving the session
 * unchanged. A cancelled request frees its song.
 */
#include "corvella/rotation/engine/duplicate.h"
#include "corvella/rotation/engine/placement.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::EngineTest;
using fixtures::id;
using fixtures::Slots;

class PlacementTest : public EngineTest {};

TEST_F(PlacementTest, EachSingerGetsOneTurnPerRound) {
  const SingerId a = singer("Ann");
  const PlacementOutcome first = place(a);
  EXPECT_EQ(first.round, 1u);
  EXPECT_EQ(first.position, 0u);
  EXPECT_EQ(first.kind, PlacementKind::Placed);
  const PlacementOutcome second = place(a);
  EXPECT_EQ(second.round, 2u);
  EXPECT_EQ(second.position, 0u);
  const Request& r = request(second.request_id);
  EXPECT_EQ(r.status, RequestStatus::Queued);
  EXPECT_EQ(r.round, 2u);
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(r.stage_names, std::vector<std::string>{"Ann"});
  EXPECT_EQ(r.submitted_at, fixtures::kT0);
}

TEST_F(PlacementTest, NewSingerGoesBehindThePlayPointer) {
  const SingerId a = singer("Ann");
  place(a);
  place(a);
  // Setting current_round to 1 does not push Bob into a later round: he takes round 1, appended
  // after Ann at position 1.
  session_.rotation.current_round = 1;
  const SingerId b = singer("Bob");
  const PlacementOutcome out = place(b);
  EXPECT_EQ(out.round, 1u);
  EXPECT_EQ(out.position, 1u);
}

TEST_F(PlacementTest, AFinishedOrCancelledTurnKeepsItsRoundUsed) {
  const SingerId a = singer("Ann");
  const SingerId b = singer("Bob");
  place(a);
  place(b);
  play_and_complete(); // Ann's round-1 turn: slot emptied, request completed
  // Ann's round-1 slot is emptied but her completed request still records round 1, so she goes to
  // round 2.
  EXPECT_EQ(place(a).round, 2u);

  const RequestId bob_first = std::get<Occupied>(round(1).entries[1]).request_id;
  cancel_request(session_, bob_first);
  EXPECT_EQ(place(b).round, 2u);
}

TEST_F(PlacementTest, GuestNameMatchingIgnoringCaseMakesARoundBusy) {
  const SingerId d = singer("Dörte");
  for (int i = 0; i < 3; ++i) {
    // Each call makes a new singer named X, and each goes into round 1.
    place(singer("X")); // rounds fill from 1
  }
  // A group request recorded in round 1 that lists D's name in other letter case.
  Request group = Request::new_group(id<RequestId>(90), {id<SingerId>(91)}, {"Z", "DÖRTE"},
                                     {"DÖRTE"}, id<SongId>(92), true, clock_);
  group.round = 1;
  group.position = 7;
  session_.requests.emplace(group.id, group);
  // Only the guest "DÖRTE" matches, ignoring case, including the umlaut, so round 1 is busy for
  // Dörte and 2 is returned.
  EXPECT_EQ(find_lowest_free_round_for_singers(session_, std::vector{d}), 2u);
  group.unresolved_guests = {"Dorte"};
  session_.requests.insert_or_assign(group.id, group);
  // Stage names still hold "DÖRTE", yet round 1 is free again once the guest reads "Dorte", so
  // only unresolved guests are compared.
  EXPECT_EQ(find_lowest_free_round_for_singers(session_, std::vector{d}), 1u);
}

TEST_F(PlacementTest, LowestFreeRoundRules) {
  // With no singers given nothing blocks any round, so round 1 is returned however full it is.
  EXPECT_EQ(find_lowest_free_round_for_singers(session_, std::vector<SingerId>{}), 1u);
  const SingerId a = singer("Ann");
  place(a);
  place(a);
  EXPECT_EQ(find_lowest_free_round_for_singers(session_, std::vector<SingerId>{}), 1u);
  // Ann holds rounds 1 and 2, so the answer is 3, and asking does not create that round.
  EXPECT_EQ(find_lowest_free_round_for_singers(session_, std::vector{a}), 3u);
  // A singer missing from the store is judged by slots alone.
  const SingerId ghost = id<SingerId>(77);
  Request r = Request::new_solo(id<RequestId>(78), ghost, "G", id<SongId>(79), clock_);
  r.round = 1;
  r.position = 0;
  session_.requests.emplace(r.id, r);
  EXPECT_EQ(find_lowest_free_round_for_singers(session_, std::vector{ghost}), 1u);
  // With an empty store only the slots count.
  Session bare = new_session(ctx_);
  bare.rotation.get_or_create_round(1)->append(id<RequestId>(1), {ghost});
  EXPECT_EQ(find_lowest_free_round_for_singers(bare, std::vector{ghost}), 2u);
  EXPECT_EQ(session_.rotation.rounds.size(), 2u); // nothing created
}

TEST_F(PlacementTest, UnknownSingerIsRefusedAndNothingChanges) {
  const SingerId stranger = id<SingerId>(5);
  const Session before = session_;
  const auto out = place_solo(session_, stranger, id<SongId>(6), ctx_);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "singer not found: 00000000-0000-4000-8000-000000000005");
  EXPECT_EQ(session_, before);
}

TEST_F(PlacementTest, PerformedSongIsRefusedWithTheFirstPerformersName) {
  const SingerId a = singer("Ann");
  const SingerId b = singer("Bob");
  const SongId song = id<SongId>(1);
  place(a, song);
  play_and_complete();
  const Session before = session_;
  const auto out = place_solo(session_, b, song, ctx_);
  ASSERT_FALSE(out);
  // The holder is the singer of the earlier request. Once that singer leaves the store, the name
  // falls back to "Unknown".
  EXPECT_EQ(out.error().message(), "song already queued/performed by Ann");
  EXPECT_EQ(session_, before);

  session_.singers.remove(a);
  EXPECT_EQ(place_solo(session_, b, song, ctx_).error().message(),
            "song already queued/performed by Unknown");
}

TEST_F(PlacementTest, QueuedSongIsHeldByItsSingersPresentName) {
  const SingerId c = singer("Cy");
  const SongId song = id<SongId>(1);
  place(c, song);
  change_stage_name(session_, c, "Cyrus");
  // The holder's name comes from the singer's present stage name, not the name stored on the
  // request when it was placed.
  EXPECT_EQ(place_solo(session_, singer("Dee"), song, ctx_).error(),
            (PlacementError{PlacementError::SongAlreadyTaken{"Cyrus"}}));
  EXPECT_EQ(check_duplicate(session_, song), "Cyrus");
}

TEST_F(PlacementTest, CancelledSongIsFreeAgainAndPendingHoldsWithoutName) {
  const SingerId a = singer("Ann");
  const SongId song = id<SongId>(1);
  const RequestId r = place(a, song).request_id;
  cancel_request(session_, r);
  EXPECT_FALSE(session_.is_song_taken(song));
  EXPECT_EQ(check_duplicate(session_, song), std::nullopt);
  // Ann can take the freed song again, but in round 2, because her cancelled request still uses
  // round 1.
  EXPECT_EQ(place(a, song).round, 2u);

  const SongId pending = id<SongId>(2);
  Request group =
      Request::new_group(id<RequestId>(50), {a, singer("Bob")}, {}, {}, pending, false, clock_);
  session_.requests.emplace(group.id, group);
  EXPECT_TRUE(session_.is_song_taken(pending));
  EXPECT_EQ(session_.song_holder_name(pending), std::nullopt);
  // A pending group holds its song without a holder name, and check_duplicate then reports
  // "Unknown".
  EXPECT_EQ(check_duplicate(session_, pending), "Unknown");
}

TEST_F(PlacementTest, ErrorTexts) {
  const struct {
    PlacementError error;
    std::string_view text;
  } cases[] = {
      {{PlacementError::SongAlreadyTaken{"Kim"}}, "song already queued/performed by Kim"},
      {{PlacementError::InvalidBandGroup{}},
       "invalid band group: not all singers are in the same band"},
      {{PlacementError::NonAccountSinger{}},
       "non-account singer cannot participate in group songs"},
      {{PlacementError::InvalidGroupSize{5}}, "group must have 2-4 singers, got 5"},
      {{PlacementError::SingerNotFound{id<SingerId>(1)}},
       "singer not found: 00000000-0000-4000-8000-000000000001"},
      {{PlacementError::RequestNotFound{id<RequestId>(2)}},
       "request not found: 00000000-0000-4000-8000-000000000002"},
  };
  // Each error's message() and its fmt formatting must give the same text.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
}

} // namespace
} // namespace corvella::rotation
