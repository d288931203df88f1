/*
 * Tests the Session model. new_session takes its id from the context's generator and its start
 * time from the clock. end_session changes only the end fields. Requests are reached through
 * get_request and get_request_mut, and playing_request is found by status. The performed-song log
 * and the session's JSON form are also covered. A clock fixed at kT0 and a generator seeded with
 * 42 make every run produce the same ids and times.
 */
#include "corvella/rotation/models/session.h"

#include "fixtures.h"

#include <gtest/gtest.h>
#include <utility>

namespace corvella::rotation {
namespace {

using fixtures::at;
using fixtures::id;
using fixtures::kT0;
namespace json = support::json;
using std::chrono::seconds;

class SessionTest : public ::testing::Test {
protected:
  support::ManualClock clock_{kT0};
  support::SeededRandom random_{42};
  // ctx_ is declared after clock_ and random_, so both are already built when it takes them,
  // because members are initialized in declaration order.
  Context ctx_{clock_, random_};
};

TEST_F(SessionTest, NewSessionIsEmptyAndActive) {
  const Session s = new_session(ctx_);
  EXPECT_EQ(s.started_at, kT0);
  EXPECT_TRUE(s.is_active);
  EXPECT_FALSE(s.is_playing);
  EXPECT_TRUE(s.rotation.rounds.empty());
  EXPECT_EQ(s.rotation.current_round, 0u);
  EXPECT_EQ(s.rotation.current_position, 0u);
  // A new generator with the same seed reproduces the id, so the session id is the first value
  // drawn from ctx_'s generator.
  support::SeededRandom again{42};
  EXPECT_EQ(s.id, SessionId::generate(again));

  // The compact form lists fields in declaration order, with null for absent optionals and empty
  // {} and [] for empty stores.
  const std::string text = json::to_json(s);
  EXPECT_EQ(text,
            fmt::format(R"({{"id":"{}","gig_id":null,)"
                        R"("rotation":{{"rounds":[],"current_round":0,"current_position":0}},)"
                        R"("singers":{{"singers":{{}},"by_stage_name":{{}}}},)"
                        R"("bands":{{"bands":{{}},"by_singer":{{}}}},"requests":{{}},)"
                        R"("performed_log":{{"entries":[]}},)"
                        R"("started_at":"2024-05-01T20:00:00Z","ended_at":null,)"
                        R"("is_active":true,"is_playing":false}})",
                        s.id));
}

TEST_F(SessionTest, EndSessionOnlyMarksTheEnd) {
  Session s = new_session(ctx_);
  s.singers.insert(Singer::create(id<SingerId>(1), "Ann", clock_));
  Session ended = s;
  // The clock moves by 60 s so that ended_at can be seen to come from the clock passed to
  // end_session.
  clock_.advance(seconds(60));
  end_session(ended, clock_);
  EXPECT_FALSE(ended.is_active);
  EXPECT_EQ(ended.ended_at, kT0 + seconds(60));
  // Once the two end fields are put back, the ended copy equals the original, singer included, so
  // nothing else changed.
  ended.is_active = true;
  ended.ended_at.reset();
  EXPECT_EQ(ended, s);
}

TEST_F(SessionTest, RequestLookup) {
  Session s = new_session(ctx_);
  const RequestId r = id<RequestId>(5);
  s.requests.emplace(r, Request::new_solo(r, id<SingerId>(1), "Ann", id<SongId>(2), clock_));
  ASSERT_NE(s.get_request(r), nullptr);
  // get_request_mut points into the stored request, so the change is visible through get_request.
  // An unknown id gives nullptr from both.
  s.get_request_mut(r)->status = RequestStatus::Playing;
  EXPECT_EQ(s.get_request(r)->status, RequestStatus::Playing);
  EXPECT_EQ(s.get_request(id<RequestId>(6)), nullptr);
  EXPECT_EQ(s.get_request_mut(id<RequestId>(6)), nullptr);
}

TEST_F(SessionTest, PlayingRequestIsTheOneWhoseStatusIsPlaying) {
  Session s = new_session(ctx_);
  const RequestId queued = id<RequestId>(5);
  const RequestId sung = id<RequestId>(6);
  s.requests.emplace(queued,
                     Request::new_solo(queued, id<SingerId>(1), "Ann", id<SongId>(2), clock_));
  s.requests.emplace(sung, Request::new_solo(sung, id<SingerId>(3), "Bob", id<SongId>(4), clock_));
  // No request has status Playing yet, so both the const and non-const forms give nullptr.
  EXPECT_EQ(s.playing_request(), nullptr);
  EXPECT_EQ(std::as_const(s).playing_request(), nullptr);

  s.get_request_mut(sung)->status = RequestStatus::Playing;
  ASSERT_NE(s.playing_request(), nullptr);
  EXPECT_EQ(s.playing_request()->id, sung);
  // The const form points at the same stored request that get_request returns.
  EXPECT_EQ(std::as_const(s).playing_request(), s.get_request(sung));
  // Writing through the returned pointer changes the stored status, after which no request is
  // playing.
  s.playing_request()->status = RequestStatus::Completed;
  EXPECT_EQ(s.playing_request(), nullptr);
}

TEST_F(SessionTest, PerformedLog) {
  PerformedSongLog log;
  const SongId song = id<SongId>(1);
  EXPECT_FALSE(log.contains_song(song));
  EXPECT_EQ(log.singer_for_song(song), std::nullopt);
  // Every add is kept, even for a song already in the log. performed_at comes from the clock at
  // the moment of the add.
  log.add(song, {id<SingerId>(1)}, clock_);
  clock_.advance(seconds(1));
  log.add(song, {id<SingerId>(2)}, clock_);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[1].performed_at, kT0 + seconds(1));
  EXPECT_TRUE(log.contains_song(song));
  // For a song logged twice, singer_for_song gives the first entry's singers, singer 1 and not
  // singer 2.
  EXPECT_EQ(log.singer_for_song(song), std::vector<SingerId>{id<SingerId>(1)});
  const auto back = json::from_json<PerformedSongLog>(json::to_json(log));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, log);
}

TEST_F(SessionTest, FullSessionRoundTrip) {
  Session s = new_session(ctx_);
  s.gig_id = id<GigId>(9);
  const SingerId a = id<SingerId>(1);
  s.singers.insert(Singer::create(a, "Ann", clock_));
  s.bands.insert(Band::create(id<BandId>(3), "Trio", {a, id<SingerId>(2)}, clock_));
  Request r = Request::new_solo(id<RequestId>(4), a, "Ann", id<SongId>(5), clock_);
  r.round = 1;
  r.position = 0;
  s.rotation.get_or_create_round(1)->append(r.id, {a});
  s.requests.emplace(r.id, r);
  s.performed_log.add(id<SongId>(6), {a}, clock_);
  s.ended_at = at("2024-05-01T23:00:00.123Z");
  // The pretty style reads back equal to the original, so reading does not depend on layout.
  const auto back = json::from_json<Session>(json::to_json(s, json::Style::Pretty));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, s);
}

TEST_F(SessionTest, ReadingRules) {
  const Session s = new_session(ctx_);
  std::string text = json::to_json(s);
  // Optional keys may be missing; an unknown key is skipped.
  std::string lean = text;
  lean.erase(lean.find(R"("gig_id":null,)"), std::string_view(R"("gig_id":null,)").size());
  lean.erase(lean.find(R"("ended_at":null,)"), std::string_view(R"("ended_at":null,)").size());
  // Inserting at index 1, right after the opening brace, puts the unknown key first and leaves the
  // JSON valid.
  lean.insert(1, R"("note":{"any":[1,2]},)");
  const auto read = json::from_json<Session>(lean);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, s);
  // A repeated key is refused, known or not.
  std::string twice = text;
  // is_playing now appears at the front and again later. The error names the repeated field.
  twice.insert(1, R"("is_playing":true,)");
  EXPECT_EQ(json::from_json<Session>(twice).error().message(), "duplicate field `is_playing`");
  std::string twice_unknown = text;
  twice_unknown.insert(1, R"("x":1,"x":1,)");
  EXPECT_FALSE(json::from_json<Session>(twice_unknown));
  // A required key is required.
  std::string no_start = text;
  // The erased length covers the key, its value and the trailing comma, since started_at is not
  // the last field.
  no_start.erase(no_start.find(R"("started_at")"),
                 std::string_view(R"("started_at":"2024-05-01T20:00:00Z",)").size());
  EXPECT_EQ(json::from_json<Session>(no_start).error().message(), "missing field `started_at`");
}

} // namespace
} // namespace corvella::rotation
