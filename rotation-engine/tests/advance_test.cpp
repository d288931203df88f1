/*
 * Tests the advance engine. get_next_up offers the first playable turn at or after the play
 * pointer. start_playing marks that turn Playing and sets is_playing. complete_current or
 * cancel_current then ends the turn, empties its slot and moves the pointer on. The tests build
 * sessions through the EngineTest fixture helpers (singer, place, request, round, slots,
 * play_and_complete) and a manual clock. They trace the pointer across rounds and cover skipped
 * slots, orphan requests, slots shifted from their recorded positions, and NextSinger's JSON form.
 */
#include "corvella/rotation/engine/advance.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::EngineTest;
using fixtures::id;
using fixtures::Slots;
namespace json = support::json;

// The pointer checked by pointer_is is a zero-based round index plus position. NextSinger.round is
// the round's number instead, so the first turn reads round 1 while the pointer reads round 0.
class AdvanceTest : public EngineTest {
protected:
  std::optional<NextSinger> next() { return get_next_up(session_, ctx_); }
  void pointer_is(std::size_t round, std::size_t position) {
    EXPECT_EQ(session_.rotation.current_round, round);
    EXPECT_EQ(session_.rotation.current_position, position);
  }
};

TEST_F(AdvanceTest, TurnsFollowThePointerThroughRounds) {
  const SingerId a = singer("Ann");
  const SingerId b = singer("Bob");
  // Ann and Bob fill round 1 at positions 0 and 1. Ann's second request goes to round 2, since she
  // already sings in round 1.
  const PlacementOutcome a1 = place(a);
  const PlacementOutcome b1 = place(b);
  const PlacementOutcome a2 = place(a);

  auto n = next();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->request_id, a1.request_id);
  EXPECT_EQ(n->song_id, request(a1.request_id).song_id);
  EXPECT_EQ(n->stage_names, std::vector<std::string>{"Ann"});
  EXPECT_EQ((SlotPosition{n->round, n->position}), (SlotPosition{1, 0}));
  EXPECT_FALSE(n->is_group);

  // Starting must return exactly the turn that next() offered.
  const auto started = start_playing(session_, ctx_);
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, *n);
  EXPECT_TRUE(session_.is_playing);
  EXPECT_EQ(request(a1.request_id).status, RequestStatus::Playing);
  // Calling start_playing again while a turn plays returns that same turn and does not advance.
  EXPECT_EQ(next(), n); // the playing turn is found again
  EXPECT_EQ(start_playing(session_, ctx_).value(), *n);

  // The clock is moved 200 s so the log's performed_at can be told apart from kT0.
  clock_.advance(std::chrono::seconds(200));
  ASSERT_TRUE(complete_current(session_, ctx_));
  EXPECT_FALSE(session_.is_playing);
  EXPECT_EQ(request(a1.request_id).status, RequestStatus::Completed);
  EXPECT_EQ(request(a1.request_id).round, 1u); // keeps its record
  ASSERT_EQ(session_.performed_log.entries.size(), 1u);
  EXPECT_EQ(session_.performed_log.entries[0].song_id, request(a1.request_id).song_id);
  EXPECT_EQ(session_.performed_log.entries[0].performed_at,
            fixtures::kT0 + std::chrono::seconds(200));
  // The slot is emptied, not removed, so Bob keeps position 1 and the pointer moves to (0, 1).
  EXPECT_EQ(slots(1), (Slots{std::nullopt, b1.request_id}));
  pointer_is(0, 1);

  EXPECT_EQ(next()->request_id, b1.request_id);
  play_and_complete();
  pointer_is(1, 0);
  EXPECT_EQ(next()->request_id, a2.request_id);
  play_and_complete();
  // With two rounds, index 2 is one past the end; nothing is offered and start_playing fails.
  pointer_is(2, 0); // past the last round
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_EQ(start_playing(session_, ctx_).error(), AdvanceError::NoMoreSingers);

  // A later round that comes into being is searched from its first slot.
  const PlacementOutcome b3 = place(singer("Cy"));
  // Cy fits into round 1 at index 0, which the pointer has already passed. Ann's third request
  // opens round 3 at index 2, exactly where the pointer waits.
  EXPECT_EQ(b3.round, 1u); // behind the pointer: never offered
  EXPECT_EQ(next(), std::nullopt);
  const PlacementOutcome a3 = place(a);
  EXPECT_EQ(a3.round, 3u);
  EXPECT_EQ(next()->request_id, a3.request_id);
}

// Round 1 ends up as Empty, Pat's solo (singer paused), Fay's cancelled request, then the Dee and
// Fay duet at position 3. Only the duet is offered, although Dee is paused.
TEST_F(AdvanceTest, SkipsEmptyPausedAndFinishedSlots) {
  const SingerId paused = singer("Pat");
  const SingerId duet_paused = singer("Dee");
  const SingerId free = singer("Fay");
  const RequestId solo = place(paused).request_id;
  const RequestId done = place(free).request_id;
  session_.singers.get_mut(paused)->is_paused = true;
  session_.singers.get_mut(duet_paused)->is_paused = true;
  request(done).status = RequestStatus::Cancelled; // still occupied, but finished
  // Inserting at the front shifts the placed requests one slot right of their recorded positions.
  round(1).entries.insert(round(1).entries.begin(), Empty{});
  const RequestId duet = id<RequestId>(70);
  round(1).append(duet, {duet_paused, free});
  // The duet request is stored by hand because round(1).append only fills the slot.
  Request d = Request::new_group(duet, {duet_paused, free}, {}, {}, id<SongId>(71), true, clock_);
  session_.requests.emplace(duet, d);

  const auto n = next();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->request_id, duet);
  EXPECT_EQ(n->position, 3u);
  EXPECT_TRUE(n->is_group);
  // NextSinger names carry no "[PAUSED]" suffix, unlike the rotation view.
  EXPECT_EQ(n->stage_names, (std::vector<std::string>{"Dee", "Fay"})); // no pause marks
  // A skipped slot is left untouched; Pat's request stays Queued.
  EXPECT_EQ(request(solo).status, RequestStatus::Queued);

  request(duet).status = RequestStatus::Completed;
  EXPECT_EQ(next(), std::nullopt);
}

// A slot may name a request the session does not hold. It is still offered, with names taken from
// the singer store and "Unknown" for ids the store lacks.
TEST_F(AdvanceTest, UnknownSingersAndMissingRequests) {
  const SingerId known = singer("Kim");
  session_.singers.get_mut(known)->is_paused = true;
  const RequestId orphan = id<RequestId>(60);
  const SingerId stranger = id<SingerId>(61);
  // A slot with an empty singer list is skipped even though it is occupied.
  session_.rotation.get_or_create_round(1)->append(id<RequestId>(59), {}); // no singers: skipped
  session_.rotation.get_or_create_round(1)->append(orphan, {known, stranger});
  const auto n = next();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->request_id, orphan);
  EXPECT_EQ(n->stage_names, (std::vector<std::string>{"Kim", "Unknown"}));
  EXPECT_NE(n->song_id, next()->song_id); // drawn afresh for a missing request

  // Started, but no request plays: completion fails and the pointer stays on the slot.
  ASSERT_TRUE(start_playing(session_, ctx_));
  // Completion looks for a Playing request. The orphan slot has none, so completion fails,
  // is_playing stays set and the pointer does not move.
  EXPECT_EQ(complete_current(session_, ctx_).error(), AdvanceError::NoSingerPlaying);
  EXPECT_TRUE(session_.is_playing);
  pointer_is(0, 1);
  EXPECT_EQ(next()->request_id, orphan);
}

// With no singers stored at all, an unknown singer id is not treated as paused, so the second slot
// is offered.
TEST_F(AdvanceTest, EmptyStoreOffersAnySlotWithSingers) {
  session_.rotation.get_or_create_round(1)->append(id<RequestId>(1), {});
  session_.rotation.get_or_create_round(1)->append(id<RequestId>(2), {id<SingerId>(3)});
  EXPECT_EQ(next()->request_id, id<RequestId>(2));
}

TEST_F(AdvanceTest, CompletingWithoutAPlayingRequestChangesNothing) {
  place(singer("Ann"));
  // The whole session is copied so the comparison proves a failed completion changes nothing.
  const Session before = session_;
  EXPECT_EQ(complete_current(session_, ctx_).error(), AdvanceError::NoSingerPlaying);
  EXPECT_EQ(session_, before);
  // Covers both the message() text and the fmt formatter for AdvanceError.
  EXPECT_EQ(message(AdvanceError::NoSingerPlaying), "no singer is currently playing");
  EXPECT_EQ(fmt::format("{}", AdvanceError::NoMoreSingers), "no more singers in the rotation");
}

// Round 1 holds X, Y, X2 and Ann; Ann's second request opens round 2 at position 0. With the
// pointer at index 1, Z still lands in round 1, and Q is appended to round 2 at position 1.
TEST_F(AdvanceTest, CompletionFindsAShiftedSlot) {
  const SingerId a = singer("Ann");
  place(singer("X"));
  place(singer("Y"));
  place(singer("X2"));
  place(a); // round 1, position 3
  const RequestId ann = place(a).request_id;
  session_.rotation.current_round = 1; // round 2: Ann at 0
  place(singer("Z"));                  // round 1
  Request last = Request::new_solo(id<RequestId>(80), id<SingerId>(81), "Q", id<SongId>(83));
  last.round = 2;
  last.position = round(2).append(last.id, {id<SingerId>(81)});
  session_.requests.emplace(last.id, last);
  // An unknown request with no singers now sits at index 0 of round 2. Ann moves to index 1 while
  // her record still says 0, so completion must find her slot by its contents.
  round(2).insert_at(0, id<RequestId>(82), {}); // Ann now at index 1, recorded 0
  ASSERT_EQ(request(ann).position, 0u);
  EXPECT_EQ(next()->request_id, ann);
  play_and_complete();
  EXPECT_EQ(slots(2)[1], std::nullopt);
  // Ann's slot at index 1 is emptied and the pointer moves to Q at (1, 2).
  pointer_is(1, 2);
  // Completing the last slot of a round moves to the next round, created or not.
  session_.rotation.current_position = 2;
  ASSERT_TRUE(start_playing(session_, ctx_));
  ASSERT_TRUE(complete_current(session_, ctx_));
  pointer_is(2, 0);
  // Completing Q, the last slot, sets the pointer to (2, 0) without creating a third round.
  EXPECT_EQ(session_.rotation.rounds.size(), 2u);
}

// A turn leaves the stage sung (completed and logged) or not sung (its song could not be played:
// cancelled, not logged, its song free again); either way its slot empties and the pointer moves
// on to the next turn.
struct EndOfTurnCase {
  // Used as the test's display name and as the suffix of the generated test name.
  std::string_view name;
  // The turn-ending call under test, shaped like complete_current.
  std::expected<void, AdvanceError> (*end)(Session&, const Context&);
  // The status the ended request must have afterwards.
  RequestStatus status;
  // Whether the ended turn is appended to performed_log and its song stays taken.
  bool logged;
  friend void PrintTo(const EndOfTurnCase& c, std::ostream* os) { *os << c.name; }
};

class TurnEndTest : public AdvanceTest, public ::testing::WithParamInterface<EndOfTurnCase> {};

TEST_P(TurnEndTest, TheTurnLeavesTheStageAndThePointerMovesOn) {
  const EndOfTurnCase& c = GetParam();
  const SingerId a = singer("Ann");
  const RequestId ann = place(a).request_id;
  const RequestId bob = place(singer("Bob")).request_id;
  const SongId song = request(ann).song_id;
  // Ending with nothing on stage must fail before a turn is started.
  EXPECT_EQ(c.end(session_, ctx_).error(), AdvanceError::NoSingerPlaying) << "nothing on stage";
  ASSERT_TRUE(start_playing(session_, ctx_));

  ASSERT_TRUE(c.end(session_, ctx_));
  EXPECT_EQ(request(ann).status, c.status);
  EXPECT_EQ(session_.performed_log.entries.size(), c.logged ? 1U : 0U);
  // A sung turn keeps its song taken through the log; a cancelled one releases it.
  EXPECT_EQ(session_.is_song_taken(song), c.logged);
  EXPECT_FALSE(session_.is_playing);
  EXPECT_EQ(slots(1), (Slots{std::nullopt, bob}));
  pointer_is(0, 1);
  EXPECT_EQ(next()->request_id, bob);
  EXPECT_EQ(c.end(session_, ctx_).error(), AdvanceError::NoSingerPlaying) << "ended once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnEndTest,
    ::testing::Values(EndOfTurnCase{"sung", complete_current, RequestStatus::Completed, true},
                      EndOfTurnCase{"not_sung",
                                    [](Session& s, const Context&) { return cancel_current(s); },
                                    RequestStatus::Cancelled, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the field order, the id text produced by fixtures::id, and the numeric round and position.
// The round trip checks that decoding restores an equal value.
TEST_F(AdvanceTest, NextSingerJson) {
  NextSinger n{id<RequestId>(1), id<SongId>(2), {id<SingerId>(3)}, {"Ann"}, 2, 0, false};
  const std::string text = json::to_json(n);
  EXPECT_EQ(text, R"({"request_id":"00000000-0000-4000-8000-000000000001",)"
                  R"("song_id":"00000000-0000-4000-8000-000000000002",)"
                  R"("singer_ids":["00000000-0000-4000-8000-000000000003"],"stage_names":["Ann"],)"
                  R"("round":2,"position":0,"is_group":false})");
  EXPECT_EQ(json::from_json<NextSinger>(text), n);
}

} // namespace
} // namespace corvella::rotation
