/*
 * Tests get_rotation_view, which builds a display form of the fixture session's rotation. Each
 * round keeps its slots in order, with empty slots in place. Each occupied slot carries its
 * request id, song id, singer ids, display names and a group flag. The tests check how names are
 * chosen (current stage name, a pause marker, "Unknown" for ids the session lacks, guest names
 * appended) and that the view's JSON reads back equal. A last test checks that the singer store
 * accepts duplicate and empty names.
 */
#include "corvella/rotation/rotation_view.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::EngineTest;
using fixtures::id;
namespace json = support::json;

class RotationViewTest : public EngineTest {
protected:
  // Built from the live session on each call, so a second call shows any changes made since the
  // first.
  RotationView view() { return get_rotation_view(session_, ctx_); }
};

TEST_F(RotationViewTest, EmptyRotation) {
  EXPECT_EQ(json::to_json(view()), R"({"rounds":[],"current_round":0,"current_position":0})");
}

TEST_F(RotationViewTest, EmptySlotsKeepTheirPlaceAndNamesComeFromTheStore) {
  const SingerId kim = singer("Kim");
  const SingerId lee = singer("Lee");
  const PlacementOutcome k = place(kim);
  const PlacementOutcome l = place(lee);
  // Emptying Kim's slot in place keeps Lee's slot at index 1 rather than moving it up.
  round(1).set_empty(0);
  // This slot refers to a request and singer the session does not hold. The view names the singer
  // "Unknown" instead of failing.
  round(1).append(id<RequestId>(40), {id<SingerId>(41)}); // no such request or singer
  pause_singer(session_, lee, ctx_);
  change_stage_name(session_, kim, "Kimberly");
  session_.rotation.current_position = 1;

  const RotationView v = view();
  ASSERT_EQ(v.rounds.size(), 1u);
  EXPECT_EQ(v.rounds[0].number, 1u);
  ASSERT_EQ(v.rounds[0].entries.size(), 3u);
  EXPECT_EQ(v.rounds[0].entries[0], EntryView{Empty{}});
  const auto& paused = std::get<OccupiedView>(v.rounds[0].entries[1]);
  EXPECT_EQ(paused.request_id, l.request_id);
  EXPECT_EQ(paused.song_id, request(l.request_id).song_id);
  EXPECT_EQ(paused.singer_names, std::vector<std::string>{"Lee [PAUSED]"});
  EXPECT_FALSE(paused.is_group);
  const auto& unknown = std::get<OccupiedView>(v.rounds[0].entries[2]);
  EXPECT_EQ(unknown.singer_names, std::vector<std::string>{"Unknown"});
  EXPECT_EQ(v.current_position, 1u);

  // A renamed singer shows the new name.
  round(1).append(k.request_id, {kim});
  const RotationView after = view();
  const auto& renamed = std::get<OccupiedView>(after.rounds[0].entries[3]);
  EXPECT_EQ(renamed.singer_names, std::vector<std::string>{"Kimberly"});
}

// An unresolved guest's name follows the singer names and makes is_group true even though only one
// singer is on the request. get_next_up still reports false, so guests affect the flag only in
// this view.
TEST_F(RotationViewTest, GuestsCountTowardsTheGroupFlagInViewsOnly) {
  const SingerId ann = singer("Ann");
  const PlacementOutcome out = place(ann);
  request(out.request_id).unresolved_guests = {"Gus"};
  const RotationView v = view();
  const auto& entry = std::get<OccupiedView>(v.rounds[0].entries[0]);
  EXPECT_EQ(entry.singer_names, (std::vector<std::string>{"Ann", "Gus"}));
  EXPECT_TRUE(entry.is_group);
  EXPECT_FALSE(get_next_up(session_, ctx_)->is_group);
}

TEST_F(RotationViewTest, JsonForm) {
  const SingerId ann = singer("Ann");
  const PlacementOutcome out = place(ann);
  // An Empty slot is inserted at the front directly, so the occupied slot moves to index 1.
  round(1).entries.insert(round(1).entries.begin(), Empty{});
  const RotationView v = view();
  const std::string text = json::to_json(v);
  EXPECT_EQ(text, fmt::format(R"({{"rounds":[{{"number":1,"entries":["Empty",{{"Occupied":)"
                              R"({{"request_id":"{}","song_id":"{}","singer_ids":["{}"],)"
                              R"("singer_names":["Ann"],"is_group":false}}}}]}}],)"
                              R"("current_round":0,"current_position":0}})",
                              out.request_id, request(out.request_id).song_id, ann));
  // Reading the text back gives an equal view, so the extra view fields survive the round trip.
  EXPECT_EQ(json::from_json<RotationView>(text), v);
}

// Two singers with the same stage name get distinct ids, and find_by_name returns both in
// insertion order. An empty name is accepted. A new singer is not paused and takes created_at from
// the fixture clock.
TEST_F(RotationViewTest, AddSingerAcceptsSharedNames) {
  const SingerId a = singer("Sam");
  const SingerId b = singer("Sam");
  EXPECT_NE(a, b);
  EXPECT_EQ(session_.singers.find_by_name("Sam"), (std::vector<SingerId>{a, b}));
  const Singer& s = *session_.singers.get(a);
  EXPECT_EQ(s.created_at, fixtures::kT0);
  EXPECT_FALSE(s.is_paused);
  const SingerId nameless = singer("");
  EXPECT_EQ(session_.singers.find_by_name(""), std::vector<SingerId>{nameless});
}

} // namespace
} // namespace corvella::rotation
