/*
 * Tests BandStore on its own. insert stores a band and points each member's by_singer entry at it,
 * so a singer who joins a later band is indexed to that band while staying listed in the earlier
 * one. leave_band removes the singer and, when fewer than two members would remain, erases the
 * band and returns its id. The tests also cover duplicate members, an empty band and the JSON
 * form.
 */
#include "corvella/rotation/models/band.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::id;
using fixtures::kT0;
namespace json = support::json;

// Fixed ids make member lists comparable across tests.
const SingerId A = id<SingerId>(1);
const SingerId B = id<SingerId>(2);
const SingerId C = id<SingerId>(3);
const SingerId D = id<SingerId>(4);

class BandStoreTest : public ::testing::Test {
protected:
  support::ManualClock clock_{kT0};
  BandStore store_;
  // Creates a band named "Band" at kT0 and returns the id that insert reports.
  BandId add(unsigned n, std::vector<SingerId> members) {
    return store_.insert(Band::create(id<BandId>(n), "Band", std::move(members), clock_));
  }
};

TEST_F(BandStoreTest, MembersMapToTheirBand) {
  const BandId x = add(1, {A, B, C});
  for (const SingerId& s : {A, B, C}) {
    ASSERT_NE(store_.band_for_singer(s), nullptr);
    EXPECT_EQ(store_.band_for_singer(s)->id, x);
  }
  EXPECT_EQ(store_.get(x)->member_ids, (std::vector<SingerId>{A, B, C}));
  EXPECT_EQ(store_.get(x)->created_at, kT0);
}

TEST_F(BandStoreTest, JoiningASecondBandMovesTheIndexOnly) {
  const BandId x = add(1, {A, B});
  // B's index entry now points at y, but x still lists B as a member.
  const BandId y = add(2, {B, D});
  EXPECT_EQ(store_.band_for_singer(B)->id, y);
  EXPECT_TRUE(store_.get(x)->has_member(B));
}

TEST_F(BandStoreTest, SameBand) {
  add(1, {A, B});
  add(2, {C});
  // One singer is not a band; a mix of bands or a singer with no band is false.
  EXPECT_FALSE(store_.is_same_band(std::vector{A}));
  EXPECT_TRUE(store_.is_same_band(std::vector{A, B}));
  EXPECT_FALSE(store_.is_same_band(std::vector{A, C}));
  EXPECT_FALSE(store_.is_same_band(std::vector{A, D}));
}

TEST_F(BandStoreTest, LeavingDissolvesABandOfTwo) {
  const BandId trio = add(1, {A, B, C});
  EXPECT_EQ(store_.leave_band(A), std::nullopt);
  EXPECT_EQ(store_.get(trio)->member_ids, (std::vector<SingerId>{B, C}));
  // Only C would remain after B leaves, so the trio is erased and its id returned; C's index entry
  // goes with it.
  EXPECT_EQ(store_.leave_band(B), trio);
  EXPECT_EQ(store_.get(trio), nullptr);
  EXPECT_TRUE(store_.by_singer().empty());
  const BandStore before = store_;
  // Leaving by a singer in no band returns nullopt and changes nothing.
  EXPECT_EQ(store_.leave_band(D), std::nullopt);
  EXPECT_EQ(store_, before);
}

TEST_F(BandStoreTest, RemoveMemberAndEmptyBand) {
  // create keeps the repeated A, and remove_member removes every copy of it.
  Band band = Band::create(id<BandId>(1), "Duo", {A, B, A}, clock_);
  band.remove_member(A);
  EXPECT_EQ(band.member_ids, std::vector<SingerId>{B});
  // An empty band is stored but adds nothing to the index.
  const BandId empty = add(2, {});
  EXPECT_NE(store_.get(empty), nullptr);
  EXPECT_TRUE(store_.by_singer().empty());
}

TEST_F(BandStoreTest, JsonRoundTrip) {
  add(1, {A, B});
  const std::string text = json::to_json(store_);
  const auto back = json::from_json<BandStore>(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, store_);
  // Decoding requires by_singer to be present and names the missing field in its error.
  EXPECT_EQ(json::from_json<BandStore>(R"({"bands":{}})").error().message(),
            "missing field `by_singer`");
}

} // namespace
} // namespace corvella::rotation
