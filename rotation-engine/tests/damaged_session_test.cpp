// A session file is loaded as stored, so its play pointer, recorded positions, round numbers and
// indexes may disagree with its slots. Every engine operation must stay within bounds on such a
// session (the sanitizers of the test build catch any stray access) and keep the session
// savable.
#include "corvella/rotation/entry_points.h"
#include "fixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace corvella::rotation {
namespace {

using fixtures::EngineTest;
using fixtures::id;
using std::chrono::seconds;

// Decimal text of 2^64 − 1, the largest 64-bit unsigned value, written into pointer and position
// fields.
constexpr std::string_view kMax64 = "18446744073709551615";

// Replaces each "@S<n>", "@R<n>", "@B<n>", "@G<n>" token by the id text that fixtures::id gives.
std::string with_ids(std::string text) {
  // The search resumes at the replacement's start; this terminates because the id text contains no
  // '@'.
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    // Digits start right after the letter, so "@R12" reads n = 12 and becomes id<RequestId>(0x100
    // + 12).
    std::size_t end = at + 2;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    // stoul throws when no digit follows the letter; every token in the document has one.
    const unsigned n = static_cast<unsigned>(std::stoul(text.substr(at + 2, end - at - 2)));
    std::string id_text;
    // The offsets keep request, band and song ids apart from singer ids with the same n. Any
    // letter other than S, R or B, such as G, yields a song id.
    switch (text[at + 1]) {
    case 'S':
      id_text = id<SingerId>(n).to_string();
      break;
    case 'R':
      id_text = id<RequestId>(0x100 + n).to_string();
      break;
    case 'B':
      id_text = id<BandId>(0x200 + n).to_string();
      break;
    default:
      id_text = id<SongId>(0x300 + n).to_string();
      break;
    }
    text.replace(at, end - at, id_text);
  }
  return text;
}

// Singers whose map key differs from their id, an index naming unknown singers and missing
// stored ones, a band index naming a missing band, round numbers that disagree with their places,
// slots of missing requests and without singers, one request in two slots, and requests whose
// recorded rounds and positions point nowhere or at other requests' slots.
std::string damaged_document(std::string_view current_round, std::string_view current_position) {
  // R1 sits in the first round's slot 0 and in the second round's slot 1. R2's slot has no singers
  // and its record carries id R5. R3 waits in no slot, R6 records round 2 while sitting in the
  // first round, and R9 has a slot but no record.
  std::string text = R"({
  "id": "00000000-0000-4000-8000-00000000ffff",
  "rotation": {
    "rounds": [
      {"number": 0, "entries": [
        {"Occupied": {"request_id": "@R1", "singer_ids": ["@S1"]}},
        {"Occupied": {"request_id": "@R9", "singer_ids": ["@S7"]}},
        {"Occupied": {"request_id": "@R2", "singer_ids": []}},
        {"Occupied": {"request_id": "@R6", "singer_ids": ["@S3", "@S3"]}}
      ]},
      {"number": 4294967295, "entries": [
        "Empty",
        {"Occupied": {"request_id": "@R1", "singer_ids": ["@S1", "@S2"]}}
      ]},
      {"number": 2, "entries": []}
    ],
    "current_round": CUR_ROUND,
    "current_position": CUR_POS
  },
  "singers": {
    "singers": {
      "@S1": {"id": "@S1", "stage_name": "Ann", "is_paused": true,
              "pause_expires_at": "2000-01-01T00:00:00Z", "has_no_id": false,
              "created_at": "2024-05-01T20:00:00Z"},
      "@S2": {"id": "@S9", "stage_name": "Bo", "account_id": "@S2", "is_paused": false,
              "has_no_id": false, "created_at": "2024-05-01T20:00:00Z"},
      "@S3": {"id": "@S3", "stage_name": "Cy", "account_id": "@S3", "is_paused": true,
              "has_no_id": false, "created_at": "2024-05-01T20:00:00Z"}
    },
    "by_stage_name": {"Ann": ["@S1", "@S7", "@S1"], "Ghost": ["@S8"], "Cy": []}
  },
  "bands": {
    "bands": {"@B1": {"id": "@B2", "name": "X", "member_ids": ["@S1", "@S2", "@S7"],
                      "created_at": "2024-05-01T20:00:00Z"}},
    "by_singer": {"@S1": "@B1", "@S2": "@B1", "@S3": "@B5"}
  },
  "requests": {
    "@R1": {"id": "@R1", "song_id": "@G1", "singer_ids": ["@S1"], "stage_names": [],
            "status": "Playing", "round": 4294967295, "position": MAX64,
            "submitted_at": "2024-05-01T20:00:00Z", "is_band_song": false, "approvals": []},
    "@R2": {"id": "@R5", "song_id": "@G2", "singer_ids": ["@S2", "@S7"], "stage_names": ["x"],
            "status": "Queued", "round": 0, "position": 7,
            "submitted_at": "2024-05-01T20:00:00Z", "is_band_song": true, "approvals": [],
            "unresolved_guests": ["ann"]},
    "@R3": {"id": "@R3", "song_id": "@G3", "singer_ids": ["@S2"], "stage_names": [],
            "status": "PendingApproval", "round": 1, "position": 3,
            "submitted_at": "2024-05-01T20:00:00Z", "is_band_song": false,
            "approvals": [{"singer_id": "@S2", "status": "Accepted"},
                          {"singer_id": "@S7", "status": "Pending"}],
            "unresolved_guests": ["Guest"]},
    "@R4": {"id": "@R4", "song_id": "@G4", "singer_ids": [], "stage_names": [],
            "status": "Completed", "round": 3, "submitted_at": "2024-05-01T20:00:00Z",
            "is_band_song": false, "approvals": []},
    "@R6": {"id": "@R6", "song_id": "@G6", "singer_ids": ["@S3"], "stage_names": [],
            "status": "Playing", "round": 2, "position": 0,
            "submitted_at": "2024-05-01T20:00:00Z", "is_band_song": false, "approvals": []}
  },
  "performed_log": {"entries": [{"song_id": "@G7", "singer_ids": [],
                                 "performed_at": "2024-05-01T20:00:00Z"}]},
  "started_at": "2024-05-01T20:00:00Z",
  "is_active": true,
  "is_playing": true
})";
  // Only the first occurrence is replaced; each placeholder appears once. A missing token would
  // give npos, and replace would throw.
  const auto put = [&](std::string_view token, std::string_view value) {
    text.replace(text.find(token), token.size(), value);
  };
  put("CUR_ROUND", current_round);
  put("CUR_POS", current_position);
  put("MAX64", kMax64);
  // Ids are substituted last, so the pointer values are plain numbers by then.
  return with_ids(std::move(text));
}

class DamagedSessionTest : public ::testing::Test {
protected:
  // A fixed clock and seed make the drawn ids and times the same on every run.
  support::ManualClock clock_{fixtures::kT0};
  support::SeededRandom random_{99};
  Context ctx_{clock_, random_};
};

using Operation = std::function<void(Session&, const Context&)>;

// Every engine operation, over every id the document names and some it does not.
std::vector<std::pair<std::string, Operation>> operations() {
  // Singers 7, 8 and 9 are named by slots, indexes or an id field but have no stored record under
  // their own key.
  std::vector<SingerId> singers;
  for (unsigned n : {1u, 2u, 3u, 7u, 8u, 9u}) {
    singers.push_back(id<SingerId>(n));
  }
  std::vector<RequestId> requests;
  // Request 5 exists only as an id field inside R2's record, and request 9 only as a slot.
  for (unsigned n : {1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
    requests.push_back(id<RequestId>(0x100 + n));
  }
  // This song id appears nowhere in the document and is reused by every placement that takes it;
  // each solo placement also draws a fresh one.
  const SongId song = id<SongId>(0x399);
  // Wraps f into an Operation that runs it for every listed id. The list is captured by value so
  // the operation outlives the locals of operations().
  const auto each_singer = [singers](auto f) {
    return [singers, f](Session& s, const Context& ctx) {
      for (const SingerId& id : singers) {
        f(s, ctx, id);
      }
    };
  };
  const auto each_request = [requests](auto f) {
    return [requests, f](Session& s, const Context& ctx) {
      for (const RequestId& id : requests) {
        f(s, ctx, id);
      }
    };
  };
  // The largest round number and position push host_move_singer past every bound.
  const RoundNumber max_round = std::numeric_limits<RoundNumber>::max();
  const std::size_t max_pos = std::numeric_limits<std::size_t>::max();
  return {
      {"view", [](Session& s, const Context& ctx) { (void)get_rotation_view(s, ctx); }},
      {"next up", [](Session& s, const Context& ctx) { (void)get_next_up(s, ctx); }},
      {"start and complete",
       [](Session& s, const Context& ctx) {
         // Four start and complete pairs walk the pointer over several slots, including ones that
         // are empty, orphaned or singerless.
         for (int i = 0; i < 4; ++i) {
           (void)start_playing(s, ctx);
           (void)complete_current(s, ctx);
         }
       }},
      {"complete", [](Session& s, const Context& ctx) { (void)complete_current(s, ctx); }},
      {"place solo", each_singer([song](Session& s, const Context& ctx, const SingerId& who) {
         (void)place_solo(s, who, ctx.new_id<SongId>(), ctx);
         (void)place_solo(s, who, song, ctx);
       })},
      {"lowest free round",
       [singers](Session& s, const Context&) {
         (void)find_lowest_free_round_for_singers(s, singers);
       }},
      {"pause and unpause", each_singer([](Session& s, const Context& ctx, const SingerId& who) {
         (void)unpause_singer(s, who);
         // Unpause runs both before and after the pause, so it meets a singer in each state.
         pause_singer(s, who, ctx);
         (void)unpause_singer(s, who);
       })},
      {"pause expiry",
       [](Session& s, const Context& ctx) { (void)check_pause_expiry(s, ctx.now()); }},
      {"move", each_request([max_round, max_pos](Session& s, const Context&, const RequestId& rid) {
         (void)host_move_singer(s, rid, 0, max_pos);
         (void)host_move_singer(s, rid, 2, 0);
         (void)host_move_singer(s, rid, max_round, 0);
       })},
      {"remove", each_request([](Session& s, const Context&, const RequestId& rid) {
         host_remove_request(s, rid);
       })},
      {"cancel", each_request([](Session& s, const Context&, const RequestId& rid) {
         cancel_request(s, rid);
       })},
      {"late arrival", each_request([](Session& s, const Context&, const RequestId& rid) {
         (void)host_add_late_arrival(s, id<SingerId>(1), rid, true);
         (void)host_add_late_arrival(s, id<SingerId>(7), rid, false);
       })},
      {"reassign", each_request([](Session& s, const Context&, const RequestId& rid) {
         host_reassign_slot(s, rid, id<SingerId>(1), id<SingerId>(7));
       })},
      {"resolve name", each_request([](Session& s, const Context& ctx, const RequestId& rid) {
         resolve_name(s, rid, "ann", ExistingSinger{id<SingerId>(3)}, ctx);
         resolve_name(s, rid, "Guest", NewSinger{"Guest"}, ctx);
       })},
      {"rename and remove singers",
       each_singer([](Session& s, const Context&, const SingerId& who) {
         change_stage_name(s, who, "Ann");
         (void)find_matching_singer(s, "Ann");
         // The singer is removed after being renamed, so later singers in the loop see a store
         // that is already changed.
         s.singers.remove(who);
       })},
      {"bands", each_singer([singers](Session& s, const Context& ctx, const SingerId& who) {
         (void)is_band_group(s, singers);
         (void)leave_band(s, who);
         (void)create_band(s, "Y", {who, id<SingerId>(1)}, ctx);
       })},
      {"place group",
       [song](Session& s, const Context& ctx) {
         // Each shape runs as a band song and as a plain group, including a group made only of
         // guests.
         for (bool band : {false, true}) {
           (void)place_group(s, {id<SingerId>(1), id<SingerId>(2)}, {"g"}, song, band, ctx);
           (void)place_group(s, {id<SingerId>(2), id<SingerId>(3)}, {}, ctx.new_id<SongId>(), band,
                             ctx);
           (void)place_group(s, {}, {"g", "h"}, ctx.new_id<SongId>(), band, ctx);
         }
       }},
      {"approvals", each_request([singers](Session& s, const Context& ctx, const RequestId& rid) {
         for (const SingerId& singer : singers) {
           (void)respond_to_group_invite(s, rid, singer, ApprovalStatus::Accepted, ctx);
         }
         (void)place_approved_group(s, rid);
         (void)proceed_with_partial_group(s, rid);
         cancel_pending_approval(s, rid);
       })},
      {"modify", each_request([singers](Session& s, const Context& ctx, const RequestId& rid) {
         (void)modify_request(s, rid, ctx.new_id<SongId>(), {singers[0]}, ctx);
         (void)modify_request(s, rid, ctx.new_id<SongId>(), {singers[1], singers[2]}, ctx);
         (void)modify_request(s, rid, ctx.new_id<SongId>(), {}, ctx);
       })},
      {"end", [](Session& s, const Context& ctx) { end_session(s, ctx.clock); }},
  };
}

TEST_F(DamagedSessionTest, EveryOperationStaysInBoundsOnADamagedSession) {
  // The pairs cover an in-range pointer, positions past a round's end, a round index equal to the
  // three rounds and beyond them, and 4294967296, which needs more than 32 bits.
  const std::pair<std::string_view, std::string_view> pointers[] = {
      {"0", "0"}, {"0", kMax64}, {"0", "3"},       {"1", "5"},         {"2", "0"},
      {"3", "0"}, {"4", "9"},    {kMax64, kMax64}, {"4294967296", "0"}};
  for (const auto& [round, position] : pointers) {
    const std::string text = damaged_document(round, position);
    auto loaded = session_from_json(text);
    // Loading checks no consistency, so every damaged variant must load.
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    // Each operation alone on a fresh copy, then all of them in turn on one session.
    Session all = *loaded;
    for (const auto& [name, op] : operations()) {
      SCOPED_TRACE(std::string(round) + "/" + std::string(position) + ": " + name);
      Session alone = *loaded;
      op(alone, ctx_);
      op(all, ctx_);
      // Each single operation must leave a session that serializes and loads again.
      EXPECT_TRUE(session_from_json(session_to_json(alone)).has_value());
    }
    auto reloaded = session_from_json(session_to_json(all));
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error().message();
    // The cumulative session must survive the round trip exactly.
    EXPECT_EQ(*reloaded, all);
  }
}

TEST_F(DamagedSessionTest, APointerPastTheRotationFindsNothingAndCreatesNoRounds) {
  auto loaded = session_from_json(damaged_document(kMax64, kMax64));
  ASSERT_TRUE(loaded.has_value());
  Session s = *loaded;
  EXPECT_FALSE(get_next_up(s, ctx_).has_value());
  // With the pointer past every round, nothing is offered and starting fails.
  EXPECT_EQ(start_playing(s, ctx_).error(), AdvanceError::NoMoreSingers);
  auto late = host_add_late_arrival(s, id<SingerId>(1), id<RequestId>(0x103), true);
  ASSERT_FALSE(late.has_value());
  // The failed late arrival must not append a round; the three loaded rounds remain.
  EXPECT_EQ(s.rotation.rounds.size(), 3u);
}

TEST_F(DamagedSessionTest, ACompletionWithAPositionPastItsRoundMovesThePointerOn) {
  // R1 records round 4294967295 (the third place does not exist) and the largest position.
  auto loaded = session_from_json(damaged_document("0", "0"));
  ASSERT_TRUE(loaded.has_value());
  Session s = *loaded;
  // R6 no longer plays, so R1 is the only Playing request for completion to find despite its
  // impossible record.
  s.requests.at(id<RequestId>(0x106)).status = RequestStatus::Queued;
  ASSERT_TRUE(complete_current(s, ctx_).has_value()); // completes R1
  EXPECT_EQ(s.rotation.current_round, 0u);
  EXPECT_EQ(s.rotation.current_position, 0u);
  s.requests.at(id<RequestId>(0x101)).status = RequestStatus::Completed;
  // Give R1 a position past the end of round 1: the pointer moves to the next round.
  Request& r = s.requests.at(id<RequestId>(0x101));
  r.round = 1;
  r.position = std::numeric_limits<std::size_t>::max();
  r.status = RequestStatus::Playing;
  // Clearing slot 0 of the first round leaves R1 only in the second round's slot 1.
  s.rotation.rounds[0].entries[0] = Empty{};
  ASSERT_TRUE(complete_current(s, ctx_).has_value());
  // The pointer ends at round index 1, position 0.
  EXPECT_EQ(s.rotation.current_round, 1u);
  EXPECT_EQ(s.rotation.current_position, 0u);
}

TEST_F(DamagedSessionTest, ANameListWithoutTheSingerIsLeftAloneByRenameAndRemove) {
  auto loaded = session_from_json(damaged_document("0", "0"));
  ASSERT_TRUE(loaded.has_value());
  const SingerId cy = id<SingerId>(3); // named Cy, while the list under Cy is empty
  const SingerStore& before = loaded->singers;

  SingerStore renamed = before;
  // update_name adds cy under the new name and leaves the other lists, including the empty one
  // under "Cy", untouched.
  renamed.update_name(cy, "Cyd");
  auto index = before.by_stage_name();
  index["Cyd"] = {cy};
  EXPECT_EQ(renamed.by_stage_name(), index);
  EXPECT_EQ(renamed.get(cy)->stage_name, "Cyd");

  SingerStore removed = before;
  removed.remove(cy);
  // Removing a singer that no name list holds leaves the index as loaded.
  EXPECT_EQ(removed.by_stage_name(), before.by_stage_name());
  EXPECT_FALSE(removed.contains(cy));
}

// Round 1 holds Bob, Ann, Cy and Dee, round 2 Cy and Dee; the loaded file gives the first round
// the number 2 and the second the number 1. Operations act on the slots by their place.
class SwappedRoundNumbersTest : public EngineTest {
protected:
  // Bob, Ann, Cy and Dee fill round 1 in placement order, and the second requests of Cy and Dee
  // open round 2. The numbers are swapped, and the session is sent through JSON so it matches a
  // loaded file.
  void SetUp() override {
    const SingerId bob = singer("Bob");
    const SingerId cy = singer("Cy");
    const SingerId dee = singer("Dee");
    ann_ = singer("Ann");
    place(bob);
    ann_request_ = place(ann_).request_id;
    place(cy);
    place(cy);
    place(dee);
    place(dee);
    ASSERT_EQ(session_.rotation.rounds.size(), 2u);
    session_.rotation.rounds[0].number = 2;
    session_.rotation.rounds[1].number = 1;
    auto loaded = session_from_json(session_to_json(session_));
    ASSERT_TRUE(loaded.has_value());
    session_ = std::move(*loaded);
    // expected_ is copied while Ann is paused and then has her pause cleared, so each test only
    // adds its own slot changes.
    pause_singer(session_, ann_, ctx_);
    expected_ = session_;
    Singer& ann = *expected_.singers.get_mut(ann_);
    ann.is_paused = false;
    ann.pause_expires_at.reset();
  }

  SingerId ann_;
  RequestId ann_request_;
  Session expected_;
};

TEST_F(SwappedRoundNumbersTest, UnpauseMovesOnlyThePausedSingersSlot) {
  // Ann's slot leaves position 1 of the first stored round and is inserted at its front. Her
  // record becomes round 1, position 0, and nothing else moves.
  ASSERT_TRUE(unpause_singer(session_, ann_));
  auto& first = expected_.rotation.rounds[0].entries;
  first[1] = Empty{};
  first.insert(first.begin(), Occupied{ann_request_, {ann_}});
  Request& request = expected_.requests.at(ann_request_);
  request.round = 1;
  request.position = 0;
  EXPECT_EQ(session_, expected_);
}

TEST_F(SwappedRoundNumbersTest, StartingATurnLeavesThePointerInTheRoundThatHoldsIt) {
  const auto next = start_playing(session_, ctx_);
  ASSERT_TRUE(next.has_value());
  // The pointer holds the round's index 0, while NextSinger carries the stored number 2.
  EXPECT_EQ(next->round, 2u); // the round's stored number, as the view shows it
  EXPECT_EQ(session_.rotation.current_round, 0u);
  EXPECT_EQ(session_.rotation.current_position, 0u);
  EXPECT_EQ(session_.requests.at(next->request_id).status, RequestStatus::Playing);
}

TEST_F(SwappedRoundNumbersTest, PauseExpiryWithdrawsOnlyThePausedSingersTurn) {
  // At 3601 s past kT0, only Ann's pause has expired and her id is returned.
  EXPECT_EQ(check_pause_expiry(session_, fixtures::kT0 + seconds(3601)),
            std::vector<SingerId>{ann_});
  // Her slot is emptied in place and her request cancelled; every other slot keeps its position.
  expected_.rotation.rounds[0].entries[1] = Empty{};
  expected_.requests.at(ann_request_).status = RequestStatus::Cancelled;
  EXPECT_EQ(session_, expected_);
}

} // namespace
} // namespace corvella::rotation
