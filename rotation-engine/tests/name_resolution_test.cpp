/*
 * Checks resolve_name and host_resolve_name, which turn an unresolved guest name on a request into
 * a singer, and find_matching_singer. The fixture stores one queued band request by Ann, with
 * stage names Ann, ann and bob (the last two are guests), in round 1, slot 0. Resolving a guest
 * drops that name from the guests and appends the singer to the request and to its slot. Stage
 * names are then rebuilt as singer names followed by the remaining guests. A NewSinger action
 * stores the new singer even when the request id is not found.
 */
#include "corvella/rotation/engine/name_resolution.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation {
namespace {

using fixtures::EngineTest;
using fixtures::id;
namespace json = support::json;

class NameResolutionTest : public EngineTest {
protected:
  // A placed band request of Ann with guests ann and bob.
  void SetUp() override {
    ann_ = singer("Ann");
    request_ = id<RequestId>(30);
    // The guest "ann" differs from the owner "Ann" only in case, so the tests can show that guest
    // matching is exact.
    Request r = Request::new_group(request_, {ann_}, {"Ann", "ann", "bob"}, {"ann", "bob"},
                                   id<SongId>(31), true, clock_);
    r.round = 1;
    // append returns the slot index, which is written back so the request and the rotation agree
    // on round 1, position 0.
    r.position = session_.rotation.get_or_create_round(1)->append(request_, {ann_});
    session_.requests.emplace(request_, r);
  }
  // Reads round 1's first slot, whose singer list resolution must keep equal to the request's
  // singer_ids.
  const std::vector<SingerId>& slot_singers() {
    return std::get<Occupied>(round(1).entries[0]).singer_ids;
  }

  SingerId ann_;
  RequestId request_;
};

TEST_F(NameResolutionTest, GuestBecomesAnExistingSinger) {
  const SingerId s = singer("Sue");
  resolve_name(session_, request_, "ann", ExistingSinger{s}, ctx_);
  const Request& r = request(request_);
  EXPECT_EQ(r.unresolved_guests, std::vector<std::string>{"bob"});
  EXPECT_EQ(r.singer_ids, (std::vector<SingerId>{ann_, s}));
  EXPECT_EQ(r.stage_names, (std::vector<std::string>{"Ann", "Sue", "bob"}));
  EXPECT_EQ(slot_singers(), (std::vector<SingerId>{ann_, s}));
  EXPECT_EQ(r.status, RequestStatus::Queued);
}

TEST_F(NameResolutionTest, GuestNameMatchesExactlyAndKnownSingerIsNotAddedTwice) {
  // No guest is spelled "BOB", so guests, singers, stage names and slot all stay as they were.
  host_resolve_name(session_, request_, "BOB", ExistingSinger{ann_}, ctx_);
  const Request& r = request(request_);
  EXPECT_EQ(r.unresolved_guests, (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(r.singer_ids, std::vector<SingerId>{ann_});
  EXPECT_EQ(r.stage_names, (std::vector<std::string>{"Ann", "ann", "bob"}));
  EXPECT_EQ(slot_singers(), std::vector<SingerId>{ann_});
}

TEST_F(NameResolutionTest, UnknownSingerShowsAsUnknownInRebuiltNames) {
  const SingerId ghost = id<SingerId>(99);
  // An id missing from the store is still appended, and its rebuilt stage name is "Unknown". The
  // remaining guest "ann" follows it.
  resolve_name(session_, request_, "bob", ExistingSinger{ghost}, ctx_);
  EXPECT_EQ(request(request_).stage_names, (std::vector<std::string>{"Ann", "Unknown", "ann"}));
}

TEST_F(NameResolutionTest, NewSingerIsStoredEvenForAnUnknownRequest) {
  const Session before = session_;
  // With request 98 not stored, only the singer store changes: Ann plus Bobby gives 2. Requests
  // and rotation still equal the earlier copy.
  resolve_name(session_, id<RequestId>(98), "bob", NewSinger{"Bobby"}, ctx_);
  ASSERT_EQ(session_.singers.size(), 2u);
  const auto bobby = find_matching_singer(session_, "Bobby");
  ASSERT_TRUE(bobby);
  EXPECT_EQ(session_.requests, before.requests);
  EXPECT_EQ(session_.rotation, before.rotation);

  // Against the stored request, the new singer goes last in both the request and its slot.
  resolve_name(session_, request_, "bob", NewSinger{"Rob"}, ctx_);
  const SingerId rob = *find_matching_singer(session_, "Rob");
  EXPECT_EQ(request(request_).singer_ids.back(), rob);
  EXPECT_EQ(slot_singers().back(), rob);
}

TEST_F(NameResolutionTest, FindMatchingSingerTakesTheFirstListed) {
  const SingerId first = singer("Twin");
  singer("Twin");
  // Of two singers named Twin, the one created first is returned, and lowercase "twin" finds none,
  // so lookup is case-sensitive.
  EXPECT_EQ(find_matching_singer(session_, "Twin"), first);
  EXPECT_EQ(find_matching_singer(session_, "twin"), std::nullopt);
}

TEST_F(NameResolutionTest, ResolveActionJson) {
  const ResolveAction action = NewSinger{"Kim"};
  const std::string text = json::to_json(action);
  // The action serialises as an object keyed by its alternative's name and holding that
  // alternative's fields.
  EXPECT_EQ(text, R"({"NewSinger":{"stage_name":"Kim"}})");
  EXPECT_EQ(json::from_json<ResolveAction>(text), action);
}

} // namespace
} // namespace corvella::rotation
