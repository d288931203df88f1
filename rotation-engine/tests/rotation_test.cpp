/*
 * Tests the rotation model. They cover how a Round's slots are appended, inserted, emptied and
 * looked up, and how Rotation creates rounds only up to a limit. They also cover the searches for
 * a singer's free round and for the next slot at or after the play pointer, finding a request's
 * slot from a round and position hint, and the JSON form of rotations and slots. make_rotation
 * builds rotations of solo slots whose request ids are generated, so most tests assert on
 * positions rather than on those ids.
 */
#include "corvella/rotation/models/rotation.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::id;
namespace json = support::json;

// Shared singer and request ids. R1 to R4 use 11 to 14, so none of them can match a request id
// that make_rotation generates from 100 upward.
const SingerId A = id<SingerId>(1);
const SingerId B = id<SingerId>(2);
const SingerId C = id<SingerId>(3);
const RequestId R1 = id<RequestId>(11);
const RequestId R2 = id<RequestId>(12);
const RequestId R3 = id<RequestId>(13);
const RequestId R4 = id<RequestId>(14);

// A rotation whose rounds hold the given singers, one solo slot each; a null id is an empty slot.
Rotation make_rotation(std::vector<std::vector<std::optional<SingerId>>> rounds) {
  Rotation rot;
  // Each occupied slot takes the next id, so every generated request id in one rotation is
  // distinct.
  unsigned next = 100;
  for (const auto& singers : rounds) {
    // The number is always one past the current count, so each call appends exactly one new, empty
    // round.
    Round& r = *rot.get_or_create_round(static_cast<RoundNumber>(rot.rounds.size() + 1));
    for (const auto& s : singers) {
      if (s) {
        r.append(id<RequestId>(next++), {*s});
      } else {
        // Pushed straight onto entries without append, to model a slot that was emptied after a
        // request had been placed there.
        r.entries.emplace_back(Empty{});
      }
    }
  }
  return rot;
}

// A round with no slots counts as complete, and any singer list is free in it.
TEST(RoundTest, Queries) {
  Round r{1, {}};
  EXPECT_TRUE(r.is_complete());
  EXPECT_TRUE(r.all_singers_free(std::vector{A}));
  // append returns the index of the new slot. A two-singer group still fills a single slot.
  EXPECT_EQ(r.append(R1, {A, B}), 0u);
  EXPECT_EQ(r.append(R2, {C}), 1u);
  r.entries.emplace_back(Empty{});
  // Index 2 now holds Empty, so this second slot for R2 lands at 3. The same request may appear
  // twice.
  EXPECT_EQ(r.append(R2, {C}), 3u);
  EXPECT_TRUE(r.has_singer(B));
  EXPECT_FALSE(r.has_singer(id<SingerId>(9)));
  // With R2 at indexes 1 and 3, find_request returns the first match.
  EXPECT_EQ(r.find_request(R2), 1u);
  EXPECT_EQ(r.find_request(R3), std::nullopt);
  EXPECT_EQ(r.occupied_count(), 3u);
  // Singer 9 is free, but C has a slot, so one busy singer makes the whole list not free.
  EXPECT_FALSE(r.all_singers_free(std::vector{id<SingerId>(9), C}));
  // An empty singer list is always free.
  EXPECT_TRUE(r.all_singers_free(std::vector<SingerId>{}));
  EXPECT_FALSE(r.is_complete());
  // An Empty slot contains no singer.
  EXPECT_FALSE(contains_singer(r.entries[2], C));
  // remove_at turns the slot into Empty in place without erasing it, so the size, and with it the
  // loop bound, stays at 4.
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    r.remove_at(i);
  }
  // Once no slot holds a request, the round counts as complete again even though it still has four
  // slots.
  EXPECT_TRUE(r.is_complete());
  EXPECT_EQ(r.entries.size(), 4u);
}

// insert_at shifts the slot at the index and every later slot up by one. Any index at or beyond
// the count appends and returns the real index, so 1000 becomes 4.
TEST(RoundTest, InsertShiftsLaterSlotsAndPastTheEndAppends) {
  Round r{1, {}};
  r.append(R1, {A});
  r.append(R2, {B});
  EXPECT_EQ(r.insert_at(0, R3, {C}), 0u);
  EXPECT_EQ(r.find_request(R3), 0u);
  EXPECT_EQ(r.find_request(R1), 1u);
  EXPECT_EQ(r.find_request(R2), 2u);
  EXPECT_EQ(r.insert_at(3, R4, {A}), 3u);    // at the count: appends
  EXPECT_EQ(r.insert_at(1000, R4, {B}), 4u); // beyond the count: appends too
  EXPECT_EQ(r.entries.size(), 5u);
}

// Removing an already empty slot leaves it Empty. An index past the end is ignored and does not
// grow the vector.
TEST(RoundTest, RemoveAtEmptyOrPastTheEnd) {
  Round r{1, {Empty{}}};
  r.remove_at(0);
  EXPECT_EQ(r.entries, std::vector<RoundEntry>{Empty{}});
  r.remove_at(1);
  EXPECT_EQ(r.entries.size(), 1u);
}

// Round numbers start at 1, and rounds[n-1] holds round n. Asking for round 0 gives round 1.
// Asking for round 3 on an empty rotation creates rounds 1, 2 and 3, all empty.
TEST(RotationTest, GetOrCreateRoundNumbersRoundsFromOne) {
  Rotation zero;
  Round* first = zero.get_or_create_round(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->number, 1u);
  EXPECT_EQ(zero.rounds.size(), 1u);

  Rotation three;
  ASSERT_NE(three.get_or_create_round(3), nullptr);
  ASSERT_EQ(three.rounds.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(three.rounds[i].number, i + 1);
    EXPECT_TRUE(three.rounds[i].entries.empty());
  }
  // An existing round comes back as a pointer into rounds without anything being added. Here round
  // 2 is rounds[1].
  EXPECT_EQ(three.get_or_create_round(2), &three.rounds[1]);
  EXPECT_EQ(three.rounds.size(), 3u);
}

// With two rounds, numbers up to 5 can be obtained and 6 cannot. A refused number yields nullptr
// and leaves the round count unchanged.
TEST(RotationTest, GetOrCreateRoundRefusesFarNumbers) {
  Rotation rot = make_rotation({{A}, {B}});
  EXPECT_TRUE(rot.can_obtain_round(5));
  EXPECT_FALSE(rot.can_obtain_round(6));
  EXPECT_EQ(rot.get_or_create_round(6), nullptr);
  // The largest 32-bit unsigned number is refused like any other far number.
  EXPECT_EQ(rot.get_or_create_round(4294967295u), nullptr);
  EXPECT_EQ(rot.rounds.size(), 2u);
  // Creating round 4 also creates the missing round 3, giving four rounds.
  EXPECT_NE(rot.get_or_create_round(4), nullptr);
  EXPECT_EQ(rot.rounds.size(), 4u);
}

// find_lowest_free_round returns the first round number where none of the given singers holds a
// slot, or one past the last round when every round has one of them.
TEST(RotationTest, FindLowestFreeRound) {
  struct Case {
    std::vector<std::vector<std::optional<SingerId>>> rounds;
    std::vector<SingerId> singers;
    RoundNumber expected;
  };
  // Traces: for {A},{},{A} with A, round 1 is taken and round 2 is free, so 2. For {A},{B} with A
  // and B, each round holds one of them, so 3. An empty singer list or an empty rotation gives 1.
  const Case cases[] = {
      {{}, {A}, 1},
      {{{A}}, {}, 1},
      {{{A}, {}, {A}}, {A}, 2},
      {{{A}, {A}}, {A}, 3},
      {{{A}, {B}}, {B}, 1},
      {{{A}, {B}}, {A, B}, 3},
      {{{std::nullopt}, {A}}, {A}, 1}, // an emptied slot does not count here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_rotation(c.rounds).find_lowest_free_round(c.singers), c.expected);
  }
}

// find_singer_entries lists every slot of a singer as a SlotPosition of round number (from 1) and
// slot index, in round order and then index order. Two slots in the same round both appear. Round
// 2's Empty slot matches no one.
TEST(RotationTest, SingerEntriesAndPending) {
  const Rotation rot = make_rotation({{A, B, A}, {std::nullopt}, {B, A}});
  EXPECT_EQ(rot.find_singer_entries(A), (std::vector<SlotPosition>{{1, 0}, {1, 2}, {3, 1}}));
  EXPECT_TRUE(rot.find_singer_entries(C).empty());
  EXPECT_TRUE(rot.singer_has_pending(B));
  EXPECT_FALSE(rot.singer_has_pending(C));
}

// current_round is a round index from 0 and current_position a slot index. The search starts at
// the pointer slot itself, so B at index 1 is found there. A's slot at index 0 lies behind the
// pointer and does not count.
TEST(RotationTest, FindNextEntryForSingerStartsAtThePointer) {
  Rotation rot = make_rotation({{A, B, C}, {B}});
  rot.current_round = 0;
  rot.current_position = 1;
  EXPECT_EQ(rot.find_next_entry_for_singer(A), std::nullopt); // only before the pointer
  EXPECT_EQ(rot.find_next_entry_for_singer(C), (SlotPosition{1, 2}));
  EXPECT_EQ(rot.find_next_entry_for_singer(B), (SlotPosition{1, 1}));
  rot.current_position = 2;
  // With the pointer at index 2, B's slot at index 1 is behind it, so the next slot is in round 2
  // at index 0. The result carries round numbers, not indexes.
  EXPECT_EQ(rot.find_next_entry_for_singer(B), (SlotPosition{2, 0}));
  // Round index 2 is past the last round, which has index 1, so nothing is found.
  rot.current_round = 2; // past the last round
  rot.current_position = 0;
  EXPECT_EQ(rot.find_next_entry_for_singer(B), std::nullopt);
}

// find_request_slot takes a request id, a round number and a position hint, and returns a SlotRef
// of round index (from 0) and slot index. rot.slot turns that SlotRef into a writable entry.
TEST(RotationTest, RequestSlotIsFoundAfterAnInsertionShiftedIt) {
  Rotation rot;
  Round& r = *rot.get_or_create_round(1);
  r.append(R1, {A});
  r.append(R2, {B});
  const std::size_t p = r.append(R3, {C});
  ASSERT_EQ(p, 2u);
  EXPECT_EQ(rot.find_request_slot(R3, 1, 2), (SlotRef{0, 2}));
  r.insert_at(0, R4, {A});
  // The insertion moved R3 from index 2 to 3. The hint still says 2, but the lookup finds R3's
  // real index.
  const auto slot = rot.find_request_slot(R3, 1, 2);
  EXPECT_EQ(slot, (SlotRef{0, 3}));
  // Writing through the SlotRef empties only R3's shifted slot, and R2 now sits at the hinted
  // index untouched.
  rot.slot(*slot) = Empty{};
  EXPECT_EQ(r.find_request(R2), 2u); // index 2 keeps its own request
  EXPECT_EQ(r.entries[3], RoundEntry{Empty{}});
}

// Cases where find_request_slot finds nothing: a missing round or position hint, a round that does
// not exist, or a request that is not in the rotation.
TEST(RotationTest, RequestSlotMisses) {
  Rotation rot = make_rotation({{A}});
  // The generated request id is read out of the slot, since make_rotation does not expose it.
  const RequestId in_round = std::get<Occupied>(rot.rounds[0].entries[0]).request_id;
  EXPECT_EQ(rot.find_request_slot(in_round, std::nullopt, 0), std::nullopt);
  EXPECT_EQ(rot.find_request_slot(in_round, 1, std::nullopt), std::nullopt);
  EXPECT_EQ(rot.find_request_slot(in_round, 2, 0), std::nullopt);
  EXPECT_EQ(rot.find_request_slot(R1, 1, 0), std::nullopt);
  // Position 5 is past the round's only slot, yet the request is still found at index 0, so a bad
  // position hint does not stop the search.
  EXPECT_EQ(rot.find_request_slot(in_round, 0, 5), (SlotRef{0, 0})); // round 0 is round 1
}

// An Empty slot is written as the bare string "Empty", and an Occupied slot as an object keyed by
// its variant name, with its fields in declaration order. Reading the text back keeps the empty
// slot, so R1 stays at index 1.
TEST(RotationTest, JsonFormKeepsEmptySlots) {
  Rotation rot;
  Round& r = *rot.get_or_create_round(1);
  r.entries.emplace_back(Empty{});
  r.append(R1, {A});
  rot.current_position = 1;
  const std::string text = json::to_json(rot);
  EXPECT_EQ(text, R"({"rounds":[{"number":1,"entries":["Empty",{"Occupied":{"request_id":)"
                  R"("00000000-0000-4000-8000-00000000000b","singer_ids":)"
                  R"(["00000000-0000-4000-8000-000000000001"]}}]}],"current_round":0,)"
                  R"("current_position":1})");
  const auto back = json::from_json<Rotation>(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, rot);
  EXPECT_EQ(back->rounds[0].find_request(R1), 1u);
}

TEST(RotationTest, SlotJsonReading) {
  using json::from_json;
  // Empty is also accepted in the {"Empty":null} form. Occupied's fields may come in any order,
  // and an unknown key such as "x" is skipped.
  EXPECT_EQ(from_json<RoundEntry>(R"({"Empty":null})"), RoundEntry{Empty{}});
  const auto occupied = from_json<RoundEntry>(
      R"({"Occupied":{"singer_ids":[],"x":1,"request_id":"00000000-0000-4000-8000-00000000000b"}})");
  ASSERT_TRUE(occupied);
  EXPECT_EQ(std::get<Occupied>(*occupied).request_id, R1);
  // The bare "Occupied" string is refused because Occupied needs a body. An unknown variant name
  // gets a message listing the valid names.
  EXPECT_FALSE(from_json<RoundEntry>("\"Occupied\""));
  EXPECT_EQ(from_json<RoundEntry>("\"Vacant\"").error().message(),
            "unknown variant `Vacant`, expected one of `Empty`, `Occupied`");
  // A Round needs number. One more than the largest 32-bit unsigned value is refused, while the
  // largest value itself reads unchanged.
  EXPECT_EQ(from_json<Round>(R"({"entries":[]})").error().message(), "missing field `number`");
  EXPECT_FALSE(from_json<Round>(R"({"number":4294967296,"entries":[]})"));
  const auto round = from_json<Round>(R"({"entries":[],"number":4294967295})");
  ASSERT_TRUE(round);
  EXPECT_EQ(round->number, 4294967295u);
}

} // namespace
} // namespace corvella::rotation
