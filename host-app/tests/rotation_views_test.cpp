/*
 * Tests the host's rotation views, song lookup and singer history by sending commands through the
 * fixture and comparing the exact JSON each one returns. Some tests set up state with commands
 * only. Others change the locked session or the song-file map inside their own block, so that the
 * guard ends before the next command runs. The two fixture helpers link the commands to that
 * state. `request_name` finds the request that a submission created. `give_song_file` adds file
 * info under that request's song id, which is where the rich views and the batch lookup get titles
 * and artists.
 */
#include "corvella/host/commands/rotation_views.h"
#include "host_fixture.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace corvella::host::testing {
namespace {

using namespace std::chrono_literals;

// Adds two helpers to the host fixture: one submits a request and finds it in the session, the
// other gives that request's song a file entry.
class RotationViewsTest : public HostFixture {
protected:
  // One request of the singer by name only; returns the request.
  rotation::Request request_name(std::string_view singer) {
    // Only the singer name varies, and it is escaped with json_string so names with quotes
    // survive. Every request gets the song name "x".
    ok("submit_request", "{\"singerName\":" + json_string(singer) + R"(,"songName":"x"})");
    // The guard stays alive until the function returns, so the search and the copy made by the
    // return both read one consistent session.
    auto session = state_->session->lock();
    const rotation::Request* newest = nullptr;
    for (const auto& [id, r] : session->requests) {
      // A singer can hold several requests, so the one with the highest round is taken as the
      // newest. For example, Bob's two requests land in rounds 1 and 2, and the second call
      // returns the round 2 request.
      if (r.stage_names.front() == singer && (newest == nullptr || r.round > newest->round)) {
        newest = &r;
      }
    }
    return *newest;
  }
  void give_song_file(const rotation::Request& request, std::string title, std::string artist) {
    // The map is keyed by the song id's string form, and insert_or_assign replaces any earlier
    // entry for that song. The stored path is "/music/" followed by the title.
    state_->song_files->lock()->insert_or_assign(
        request.song_id.to_string(), SongFileInfo{"/music/" + title, title, std::move(artist)});
  }
};

TEST_F(RotationViewsTest, ANewShowHasNoRounds) {
  // With no requests, both views give an empty rounds array and zero for current_round and
  // current_position.
  EXPECT_EQ(ok("get_rotation"), R"({"rounds":[],"current_round":0,"current_position":0})");
  EXPECT_EQ(ok("get_rotation_rich"), R"({"rounds":[],"current_round":0,"current_position":0})");
}

TEST_F(RotationViewsTest, BothViewsWriteTheirOwnShapes) {
  const std::string ann = add_singer("Ann");
  const std::string bob = add_singer("Bob");
  const rotation::Request gone = request_name("Ann");
  const rotation::Request first = request_name("Bob");
  const rotation::Request second = request_name("Bob");
  give_song_file(first, "Song \"A\"", "Artist");
  // Deleting Ann's request leaves an "Empty" slot at position 0 of round 1. Bob's slot after it
  // keeps its place.
  ok("delete_request", "{\"requestId\":\"" + gone.id.to_string() + "\"}");
  // Pausing keeps Bob's slots in the rotation. It only appends " [PAUSED]" to his shown name.
  ok("pause_singer", R"({"singerName":"Bob"})");

  const std::string r = first.id.to_string();
  const std::string s = first.song_id.to_string();
  const std::string r2 = second.id.to_string();
  const std::string s2 = second.song_id.to_string();
  // The plain view writes an empty slot as the bare string "Empty" and an occupied one as an
  // object wrapped under "Occupied". It has no song title or artist.
  EXPECT_EQ(ok("get_rotation"),
            R"({"rounds":[{"number":1,"entries":["Empty",{"Occupied":{"request_id":")" + r +
                R"(","song_id":")" + s + R"(","singer_ids":[")" + bob +
                R"("],"singer_names":["Bob [PAUSED]"],"is_group":false}}]},)" +
                R"({"number":2,"entries":[{"Occupied":{"request_id":")" + r2 + R"(","song_id":")" +
                s2 + R"(","singer_ids":[")" + bob +
                R"("],"singer_names":["Bob [PAUSED]"],"is_group":false}}]}],)" +
                R"("current_round":0,"current_position":0})");
  // The rich view flattens each slot into an object with a "type" field. It adds title and artist
  // from the song-file map, keeping the escaped quotes in the title. Bob's second song has no file
  // entry, so it shows "Unknown Song" and an empty artist.
  EXPECT_EQ(
      ok("get_rotation_rich"),
      R"({"rounds":[{"number":1,"entries":[{"type":"Empty"},{"type":"Occupied","request_id":")" +
          r + R"(","song_id":")" + s +
          R"(","song_title":"Song \"A\"","song_artist":"Artist","singer_ids":[")" + bob +
          R"("],"singer_names":["Bob [PAUSED]"],"is_group":false}]},)" +
          R"({"number":2,"entries":[{"type":"Occupied","request_id":")" + r2 + R"(","song_id":")" +
          s2 + R"(","song_title":"Unknown Song","song_artist":"",)" + R"("singer_ids":[")" + bob +
          R"("],"singer_names":["Bob [PAUSED]"],"is_group":false}]}],)" +
          R"("current_round":0,"current_position":0})");
  EXPECT_NE(ok("get_singers").find(R"("name":"Bob","is_paused":true)"), std::string::npos);
  (void)ann;
}

TEST_F(RotationViewsTest, ASlotWhoseRequestIsMissingShowsAnUnknownSong) {
  const std::string ann = add_singer("Ann");
  {
    auto session = state_->session->lock();
    session->rotation.rounds.push_back(rotation::Round{1, {}});
    // A default RequestId is not a key in the session's requests, so this slot points at a request
    // that does not exist.
    session->rotation.rounds[0].append(rotation::RequestId{}, {*rotation::SingerId::parse(ann)});
  }
  const std::string rich = ok("get_rotation_rich");
  EXPECT_NE(rich.find(R"("song_title":"Unknown Song","song_artist":"")"), std::string::npos)
      << rich;
}

TEST_F(RotationViewsTest, SongInfoBatchGivesTheKnownIdsOnly) {
  add_singer("Ann");
  const rotation::Request request = request_name("Ann");
  give_song_file(request, "T", "A");
  const std::string id = request.song_id.to_string();
  std::string upper = id;
  // Gives an upper-case copy of the id to show that lookup matches the exact string and ignores
  // case variants.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // An empty id list gives an empty object, not an error.
  EXPECT_EQ(ok("get_song_info_batch", R"({"songIds":[]})"), "{}");
  // Sends the id twice, its upper-case copy and an unknown id. The reply has one key, the exact
  // id. Duplicates collapse, and both the case variant and the unknown id are left out.
  EXPECT_EQ(ok("get_song_info_batch",
               "{\"songIds\":[\"" + id + "\",\"" + upper + "\",\"" + id + "\",\"nothing\"]}"),
            "{\"" + id + R"(":{"filepath":"/music/T","title":"T","artist":"A"}})");
}

TEST_F(RotationViewsTest, HistoryIsNewestFirstByTimeWithTheNumericOffset) {
  const std::string ann = add_singer("Ann");
  const rotation::Request done = request_name("Ann");
  const rotation::Request later = request_name("Ann");
  const rotation::Request removed = request_name("Ann");
  give_song_file(later, "Later", "Band");
  ok("start_playing");
  // The first request plays and is completed. The second stays Queued, and the third is cancelled
  // by the deletion below.
  ok("complete_current");
  ok("delete_request", "{\"requestId\":\"" + removed.id.to_string() + "\"}");
  const auto second = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 20h + 15min + 7s;
  {
    auto session = state_->session->lock();
    // Fixed times make the order checkable. Later is 250 ms after done, and removed is 1 ns before
    // done, so newest first gives later, done, removed.
    session->requests.at(done.id).submitted_at = support::UtcTime{second};
    session->requests.at(later.id).submitted_at = support::UtcTime{second} + 250ms;
    session->requests.at(removed.id).submitted_at = support::UtcTime{second} - 1s + 999999999ns;
    // A group request still waiting for approvals is never listed.
    const rotation::RequestId pending;
    session->requests.insert_or_assign(
        pending, rotation::Request::new_group(
                     pending, {*rotation::SingerId::parse(ann), rotation::SingerId{}},
                     {"Ann", "Zed"}, {}, rotation::SongId{}, false));
  }
  // The fraction is printed only when present: 250 ms shows as .250, a whole second shows none,
  // and 999999999 ns shows all nine digits.
  EXPECT_EQ(ok("get_singer_history", "{\"singerId\":\"" + ann + "\"}"),
            "[{\"request_id\":\"" + later.id.to_string() + "\",\"song_id\":\"" +
                later.song_id.to_string() +
                R"(","song_title":"Later","song_artist":"Band","status":"Queued",)"
                R"("submitted_at":"2026-03-01T20:15:07.250+00:00"},)" +
                "{\"request_id\":\"" + done.id.to_string() + "\",\"song_id\":\"" +
                done.song_id.to_string() +
                R"(","song_title":"Unknown Song","song_artist":"","status":"Completed",)"
                R"("submitted_at":"2026-03-01T20:15:07+00:00"},)" +
                "{\"request_id\":\"" + removed.id.to_string() + "\",\"song_id\":\"" +
                removed.song_id.to_string() +
                R"(","song_title":"Unknown Song","song_artist":"","status":"Cancelled",)"
                R"("submitted_at":"2026-03-01T20:15:06.999999999+00:00"}])");
}

TEST_F(RotationViewsTest, HistoryOfAnUnknownOrMalformedSinger) {
  // A well-formed id with no singer gives an empty list.
  EXPECT_EQ(ok("get_singer_history", R"({"singerId":"0b0e2b2c-3a8e-4f1e-9d6a-3f2a1b0c9d8e"})"),
            "[]");
  // rfind with position 0 checks only that the refusal message begins with this prefix.
  EXPECT_EQ(refused("get_singer_history", R"({"singerId":"abc"})").rfind("Invalid singer_id: ", 0),
            0U);
}

} // namespace
} // namespace corvella::host::testing
