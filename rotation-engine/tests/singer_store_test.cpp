/*
 * Tests SingerStore, which holds singers by id beside a stage-name index of ids kept in insertion
 * order. Insert, remove and update_name must keep the two in step, erasing a name's key once its
 * last id leaves. Unknown ids must change nothing. Both the single Singer and the whole store must
 * keep a fixed JSON form and read back equal.
 */
#include "corvella/rotation/models/singer_store.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::id;
using fixtures::kT0;
namespace json = support::json;
using std::chrono::seconds;

// The manual clock stands at kT0, so every created_at is predictable; a_ and b_ are ids 1 and 2.
class SingerStoreTest : public ::testing::Test {
protected:
  support::ManualClock clock_{kT0};
  SingerStore store_;
  const SingerId a_ = id<SingerId>(1);
  const SingerId b_ = id<SingerId>(2);

  // Goes through Singer::create, so each added singer gets created_at kT0 from the fixture clock.
  void add(const SingerId& s, std::string name) {
    store_.insert(Singer::create(s, std::move(name), clock_));
  }
  using Ids = std::vector<SingerId>;
};

TEST_F(SingerStoreTest, NewSingerHasOnlyIdNameAndCreationTime) {
  const Singer s = Singer::create(a_, "Ann", clock_);
  EXPECT_EQ(s.id, a_);
  EXPECT_EQ(s.stage_name, "Ann");
  EXPECT_EQ(s.created_at, kT0);
  // A fresh singer has no fingerprint, ip, account or pause expiry set.
  EXPECT_FALSE(s.fingerprint || s.ip || s.account_id || s.pause_expires_at);
  EXPECT_FALSE(s.is_paused);
  EXPECT_FALSE(s.has_no_id);
  EXPECT_TRUE(Singer::create_ghost(a_, "Ann", clock_).has_no_id);
}

TEST_F(SingerStoreTest, StageNamesFollowTheIdsWithUnknownForMissingOnes) {
  add(a_, "Ann");
  add(b_, "Bob");
  // Pausing Bob shows that stage_names ignores the pause flag.
  store_.get_mut(b_)->is_paused = true;
  // Id 9 was never inserted and yields "Unknown" in its own slot, and the output follows the order
  // asked for, not the store's order.
  EXPECT_EQ(store_.stage_names(Ids{b_, id<SingerId>(9), a_}),
            (std::vector<std::string>{"Bob", "Unknown", "Ann"}));
  EXPECT_TRUE(store_.stage_names({}).empty());
}

TEST_F(SingerStoreTest, FindByNameIsExact) {
  add(a_, "Bob");
  EXPECT_EQ(store_.find_by_name("Bob"), Ids{a_});
  // Letter case and a trailing space both count, so neither lookup matches.
  EXPECT_TRUE(store_.find_by_name("bob").empty());
  EXPECT_TRUE(store_.find_by_name("Bob ").empty());
}

TEST_F(SingerStoreTest, SharedNameListsInInsertionOrderAndLosesItsKeyWhenEmptied) {
  add(a_, "Ann");
  add(b_, "Ann");
  EXPECT_EQ(store_.find_by_name("Ann"), (Ids{a_, b_}));
  store_.remove(a_);
  EXPECT_EQ(store_.find_by_name("Ann"), Ids{b_});
  EXPECT_EQ(store_.get(a_), nullptr);
  store_.remove(b_);
  // Removing the last id erases the key itself, so the JSON below shows both maps empty.
  EXPECT_FALSE(store_.by_stage_name().contains("Ann"));
  EXPECT_EQ(json::to_json(store_), R"({"singers":{},"by_stage_name":{}})");
}

TEST_F(SingerStoreTest, RenameMovesTheIdToTheEndOfTheNewList) {
  add(a_, "Ann");
  add(b_, "Ann");
  // Renaming to the same name still re-appends a_, turning [a_, b_] into [b_, a_].
  store_.update_name(a_, "Ann");
  EXPECT_EQ(store_.find_by_name("Ann"), (Ids{b_, a_}));

  // b_ moves first, then a_, so "Annie" lists [b_, a_] and the emptied "Ann" key is erased.
  store_.update_name(b_, "Annie");
  store_.update_name(a_, "Annie");
  EXPECT_FALSE(store_.by_stage_name().contains("Ann"));
  EXPECT_EQ(store_.find_by_name("Annie"), (Ids{b_, a_}));
  EXPECT_EQ(store_.get(a_)->stage_name, "Annie");
}

TEST_F(SingerStoreTest, UnknownIdsChangeNothing) {
  add(a_, "Ann");
  // The copy lets the whole store, index included, be compared by equality afterwards.
  const SingerStore before = store_;
  store_.remove(b_);
  store_.update_name(b_, "Zed");
  EXPECT_EQ(store_, before);
  EXPECT_EQ(store_.get(b_), nullptr);
  EXPECT_EQ(store_.get_mut(b_), nullptr);
}

TEST_F(SingerStoreTest, ReinsertingAnIdReplacesTheSingerAndItsIndexEntry) {
  add(a_, "Ann");
  // Reinserting the same id keeps size 1 and drops the old name's index entry.
  add(a_, "Bea");
  EXPECT_EQ(store_.size(), 1u);
  EXPECT_FALSE(store_.by_stage_name().contains("Ann"));
  EXPECT_EQ(store_.find_by_name("Bea"), Ids{a_});
}

TEST_F(SingerStoreTest, PauseExpiry) {
  Singer s = Singer::create(a_, "Ann", clock_);
  s.is_paused = true;
  s.pause_expires_at = kT0;
  // The comparison is strict, so the pause expires only once now is past pause_expires_at.
  EXPECT_FALSE(s.is_pause_expired(kT0)); // equal is not expired
  EXPECT_TRUE(s.is_pause_expired(kT0 + std::chrono::nanoseconds(1)));
  s.pause_expires_at.reset();
  EXPECT_FALSE(s.is_pause_expired(kT0 + seconds(10))); // no expiry time
  s.pause_expires_at = kT0;
  s.is_paused = false;
  EXPECT_FALSE(s.is_pause_expired(kT0 + seconds(10))); // not paused
}

TEST_F(SingerStoreTest, SingerJsonForm) {
  const Singer s = Singer::create(a_, "Ann", clock_);
  const std::string text = json::to_json(s);
  // The id text is the fixture's id(1), and created_at is kT0 in RFC 3339 form.
  EXPECT_EQ(text,
            R"({"id":"00000000-0000-4000-8000-000000000001","stage_name":"Ann","fingerprint":null,)"
            R"("ip":null,"account_id":null,"is_paused":false,"pause_expires_at":null,)"
            R"("has_no_id":false,"created_at":"2024-05-01T20:00:00Z"})");
  EXPECT_EQ(json::from_json<Singer>(text), s);
  // Optional keys may be missing; unknown keys are skipped.
  const auto minimal = json::from_json<Singer>(
      R"({"extra":[1],"created_at":"2024-05-01T20:00:00Z","has_no_id":false,"is_paused":false,)"
      R"("stage_name":"Ann","id":"00000000000040008000000000000001"})");
  ASSERT_TRUE(minimal) << minimal.error().message();
  EXPECT_EQ(*minimal, s);
}

TEST_F(SingerStoreTest, SingerJsonRefusals) {
  EXPECT_EQ(
      json::from_json<Singer>(R"({"id":"00000000-0000-4000-8000-000000000001"})").error().message(),
      "missing field `stage_name`");
  // A lone unknown key is skipped, but "x" given twice is refused, so Singer's record refuses
  // repeated unknown keys.
  const std::string twice = R"({"x":1,"x":2,"id":"00000000-0000-4000-8000-000000000001",)"
                            R"("stage_name":"A","is_paused":false,"has_no_id":false,)"
                            R"("created_at":"2024-05-01T20:00:00Z"})";
  EXPECT_EQ(json::from_json<Singer>(twice).error().message(), "duplicate field `x`");
}

TEST_F(SingerStoreTest, StoreJsonRoundTripKeepsTheIndexAsStored) {
  add(a_, "Ann");
  add(b_, "Ann");
  // The pretty form reads back with the index exactly as stored, keeping [a_, b_] order.
  const auto back = json::from_json<SingerStore>(json::to_json(store_, json::Style::Pretty));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, store_);
  EXPECT_EQ(back->find_by_name("Ann"), (Ids{a_, b_}));
}

} // namespace
} // namespace corvella::rotation
