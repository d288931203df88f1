/*
 * Tests the session-level band functions create_band, leave_band and is_band_group, which act on
 * session_.bands. A seeded random source and a manual clock make ids and creation times
 * repeatable. The tests cover member order and indexing, the lack of checks on names and member
 * lists, the group test, dissolution, and an index entry that names a band not stored.
 */
#include "corvella/rotation/bands.h"
#include "corvella/support/clock.h"
#include "corvella/support/random.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvella::rotation {
namespace {

using namespace std::chrono_literals;

class BandsTest : public ::testing::Test {
protected:
  // Members are initialized in declaration order, so clock_ and random_ exist before ctx_ uses
  // them, and the four singer ids are drawn in a fixed sequence.
  support::ManualClock clock_{support::UtcTime{} + 1000h};
  support::SeededRandom random_{42};
  Context ctx_{clock_, random_};
  Session session_ = Session::create(ctx_.new_id<SessionId>(), clock_);
  SingerId a_ = ctx_.new_id<SingerId>();
  SingerId b_ = ctx_.new_id<SingerId>();
  SingerId c_ = ctx_.new_id<SingerId>();
  SingerId d_ = ctx_.new_id<SingerId>();

  [[nodiscard]] const Band* band_of(const SingerId& s) const {
    return session_.bands.band_for_singer(s);
  }
};

TEST_F(BandsTest, CreateBandStoresMembersInOrderAndIndexesEach) {
  const BandId id = create_band(session_, "Trio", {a_, b_, c_}, ctx_);
  const Band* band = session_.bands.get(id);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->name, "Trio");
  EXPECT_EQ(band->member_ids, (std::vector{a_, b_, c_}));
  EXPECT_EQ(band->created_at, clock_.now());
  for (const SingerId& s : {a_, b_, c_}) {
    ASSERT_NE(band_of(s), nullptr);
    EXPECT_EQ(band_of(s)->id, id);
  }
  EXPECT_EQ(band_of(d_), nullptr);
}

// Neither the name nor the member list is checked. An empty band has no index entries, and a
// repeated member is stored twice, with its index pointing at the newest band.
TEST_F(BandsTest, AnyMemberListIsAccepted) {
  const BandId empty = create_band(session_, "", {}, ctx_);
  EXPECT_NE(session_.bands.get(empty), nullptr);
  EXPECT_TRUE(session_.bands.by_singer().empty());
  const BandId repeated = create_band(session_, "Echo", {a_, a_}, ctx_);
  EXPECT_EQ(session_.bands.get(repeated)->member_ids, (std::vector{a_, a_}));
  EXPECT_EQ(band_of(a_)->id, repeated);
}

TEST_F(BandsTest, IsBandGroupNeedsTwoSingersOfOneBand) {
  create_band(session_, "X", {a_, b_}, ctx_);
  create_band(session_, "Y", {c_, d_}, ctx_);
  const SingerId stranger = ctx_.new_id<SingerId>();
  struct Case {
    std::vector<SingerId> singers;
    bool expected;
  };
  // A group needs at least two entries, all in one band. A repeated member is allowed, as in {b,
  // a, b}, and a stranger in any position fails the test.
  const Case cases[] = {
      {{}, false},       {{a_}, false},           {{a_, b_}, true},        {{b_, a_, b_}, true},
      {{a_, c_}, false}, {{a_, stranger}, false}, {{stranger, a_}, false},
  };
  for (const Case& c : cases) {
    // The size is printed to tell failing cases apart.
    EXPECT_EQ(is_band_group(session_, c.singers), c.expected) << c.singers.size();
  }
}

TEST_F(BandsTest, LeavingRemovesEveryOccurrenceOfTheSinger) {
  const BandId x = create_band(session_, "X", {a_, b_, a_, c_}, ctx_);
  // Both copies of A are removed; B and C remain, so X is kept and nullopt is returned.
  EXPECT_EQ(leave_band(session_, a_), std::nullopt);
  EXPECT_EQ(session_.bands.get(x)->member_ids, (std::vector{b_, c_}));
}

TEST_F(BandsTest, DissolvingKeepsTheLastMembersNewerBand) {
  // B joined Y after X; when A leaves X, X dissolves but B stays in Y.
  const BandId x = create_band(session_, "X", {a_, b_}, ctx_);
  const BandId y = create_band(session_, "Y", {b_, c_}, ctx_);
  // Only B would remain, so X is erased and its id returned.
  EXPECT_EQ(leave_band(session_, a_), x);
  EXPECT_EQ(session_.bands.get(x), nullptr);
  // B's index entry names Y, so erasing X leaves it alone.
  ASSERT_NE(band_of(b_), nullptr);
  EXPECT_EQ(band_of(b_)->id, y);
  EXPECT_TRUE(is_band_group(session_, std::vector{b_, c_}));
}

TEST_F(BandsTest, AnIndexEntryNamingNoStoredBandIsOnlyDropped) {
  // A loaded file may hold an index entry for a band that is not stored.
  auto store = support::json::from_json<BandStore>(
      R"({"bands": {}, "by_singer": {"00000000-0000-4000-8000-000000000001":
                                     "00000000-0000-4000-8000-0000000000b1"}})");
  ASSERT_TRUE(store.has_value()) << store.error().message();
  session_.bands = *store;
  const auto singer = SingerId::parse("00000000-0000-4000-8000-000000000001").value();
  // band_for_singer finds no stored band for the stray entry, and leave_band drops that entry
  // while returning nullopt.
  EXPECT_EQ(band_of(singer), nullptr);
  EXPECT_EQ(leave_band(session_, singer), std::nullopt);
  EXPECT_TRUE(session_.bands.by_singer().empty());
}

} // namespace
} // namespace corvella::rotation
