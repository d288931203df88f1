/*
 * Tests the request commands through HostFixture's command calls: adding a song request,
 * submitting a request by song name, adding a late arrival's request, and moving a held request to
 * a late arrival's slot. Each test starts with one song file in a library folder. The helpers
 * build command arguments and read counts from the shared session and song-file map under their
 * locks. The tests check reply texts, where requests land in the rotation, which song files are
 * registered, what an attached relay client is sent, and that refused commands change nothing.
 */
#include "corvella/host/commands/request_commands.h"
#include "corvella/support/json_reader.h"
#include "host_fixture.h"

namespace corvella::host::testing {
namespace {

class RequestCommandsTest : public HostFixture {
protected:
  RequestCommandsTest() {
    // Requests name this file by a path relative to the library folder set here.
    make_file("lib/Queen/Bohemian.zip");
    set_library_folder(temp_.path() / "lib");
  }

  static std::string song_args(std::string_view singer, std::string_view path,
                               std::string_view title, std::string_view artist = "Queen") {
    // json_string quotes and escapes each value, so empty names and names with spaces still give
    // valid JSON.
    return "{\"singerName\":" + json_string(singer) + ",\"songFilepath\":" + json_string(path) +
           ",\"songTitle\":" + json_string(title) + ",\"songArtist\":" + json_string(artist) + "}";
  }

  // Each helper holds the lock only for its own statement.
  std::size_t song_file_count() { return state_->song_files->lock()->size(); }
  std::size_t request_count() { return state_->session->lock()->requests.size(); }
};

TEST_F(RequestCommandsTest, AddSongRequestPlacesRecordsAndConfirms) {
  add_singer("Ann");
  attach_relay_client();
  EXPECT_EQ(ok("add_song_request", song_args("Ann", "Queen/Bohemian.zip", "Bohemian Rhapsody")),
            "\"Added: Ann \u2192 Bohemian Rhapsody (Round 1, Position 1)\"");
  // An empty title leaves two spaces around the place where the title would be.
  EXPECT_EQ(ok("add_song_request", song_args("Ann", "Queen/Bohemian.zip", "")),
            "\"Added: Ann \u2192  (Round 2, Position 1)\"")
      << "a second request of the singer goes to the next free round";
  const auto messages = relay_messages();
  // Entries 0 and 2 are the two confirmations and entry 3 starts a rotation update; entry 1 is not
  // checked.
  ASSERT_EQ(messages.size(), 4U);
  EXPECT_EQ(messages[0],
            R"({"type":"request_confirmed","singer_name":"Ann","round":1,"position":0})");
  EXPECT_EQ(messages[2],
            R"({"type":"request_confirmed","singer_name":"Ann","round":2,"position":0})");
  EXPECT_EQ(messages[3].substr(0, 25), R"({"type":"rotation_update")");

  auto files = state_->song_files->lock();
  ASSERT_EQ(files->size(), 2U) << "two requests for one file get two keys";
  const std::string resolved = (temp_.path() / "lib/Queen/Bohemian.zip").string();
  for (const auto& [key, info] : *files) {
    // Each request registers a 36-character key of its own pointing at the absolute path and the
    // given artist.
    EXPECT_EQ(key.size(), 36U);
    EXPECT_EQ(info.filepath, resolved);
    EXPECT_EQ(info.artist, "Queen");
  }
}

TEST_F(RequestCommandsTest, NamesAreMatchedExactlyAndTheFirstSingerIsUsed) {
  const std::string first = add_singer("Ann");
  add_singer("Ann");
  // Case, a trailing space and a combined name each miss, and the refusal quotes the name as
  // given.
  for (const char* name : {"ann", "Ann ", "Ann + Bob"}) {
    EXPECT_EQ(refused("add_song_request", song_args(name, "Queen/Bohemian.zip", "B")),
              std::string("Singer not found: ") + name);
    EXPECT_EQ(
        refused("submit_request", "{\"singerName\":" + json_string(name) + ",\"songName\":\"x\"}"),
        std::string("Singer not found: ") + name);
  }
  // Refused requests register no song file.
  EXPECT_EQ(song_file_count(), 0U);
  ok("add_song_request", song_args("Ann", "Queen/Bohemian.zip", "B"));
  auto session = state_->session->lock();
  ASSERT_EQ(session->requests.size(), 1U);
  // With two singers named "Ann", the request belongs to the first one added.
  EXPECT_EQ(session->requests.begin()->second.singer_ids.front().to_string(), first);
}

// The two refusals show the path checks run before the singer is looked up or created: "Nobody"
// and "New" would otherwise be created.
TEST_F(RequestCommandsTest, PathFailuresComeFirstAndChangeNothing) {
  set_library_folder(std::nullopt);
  EXPECT_EQ(refused("add_late_arrival_song_request", song_args("New", "Queen/Bohemian.zip", "B")),
            "Song file path is relative (Queen/Bohemian.zip) but no karaoke library folder is "
            "selected. Browse/scan the library folder again.");
  set_library_folder(temp_.path() / "lib");
  EXPECT_EQ(refused("add_song_request", song_args("Nobody", "Queen/Missing.zip", "B")),
            "Song file not found: " + (temp_.path() / "lib/Queen/Missing.zip").string() +
                ". Browse/scan the exact karaoke library folder that contains this file.")
      << "the path is checked before the singer";
  EXPECT_EQ(ok("get_singers"), "[]") << "no singer was created";
  EXPECT_EQ(request_count(), 0U);
  EXPECT_EQ(song_file_count(), 0U);
}

// Placing by song name registers no file, and this reply uses "->" where the other commands use an
// arrow character.
TEST_F(RequestCommandsTest, SubmitRequestPlacesWithoutASongFile) {
  add_singer("Ann");
  EXPECT_EQ(ok("submit_request", R"({"singerName":"Ann","songName":"Yesterday"})"),
            R"x("Request placed: Ann -> Yesterday (Round 1, Position 1)")x");
  EXPECT_EQ(song_file_count(), 0U);
  EXPECT_EQ(request_count(), 1U);
}

TEST_F(RequestCommandsTest, LateArrivalsGoFirstInTheNextRoundAndCreateUnknownSingers) {
  add_singer("Ann");
  ok("submit_request", R"({"singerName":"Ann","songName":"x"})");
  attach_relay_client();
  // Ann holds round 1, so the late arrival goes to round 2, position 0.
  EXPECT_EQ(ok("add_late_arrival_song_request", song_args("Zed", "Queen/Bohemian.zip", "Song")),
            "\"Added late arrival: Zed \u2192 Song (before current singer next round)\"");
  // An empty name is accepted and becomes a new singer; the second late arrival takes position 0
  // ahead of Zed.
  EXPECT_EQ(ok("add_late_arrival_song_request", song_args("", "Queen/Bohemian.zip", "Two")),
            "\"Added late arrival:  \u2192 Two (before current singer next round)\"");
  const auto messages = relay_messages();
  ASSERT_EQ(messages.size(), 4U);
  EXPECT_EQ(messages[0],
            R"({"type":"request_confirmed","singer_name":"Zed","round":2,"position":0})");
  EXPECT_EQ(messages[2], R"({"type":"request_confirmed","singer_name":"","round":2,"position":0})");
  EXPECT_EQ(messages[3],
            R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann"]},)"
            R"({"round":2,"singers":["","Zed"]}],"current_round":0,"current_position":0,)"
            R"("is_playing":false})");
  EXPECT_EQ(song_file_count(), 2U);
  const std::string singers = ok("get_singers");
  EXPECT_NE(singers.find(R"("name":"Zed")"), std::string::npos);
  EXPECT_NE(singers.find(R"("name":"")"), std::string::npos);
}

// The singer id is parsed before the request id, and a well-formed but unknown request id is
// refused; the rotation stays empty throughout.
TEST_F(RequestCommandsTest, AddLateArrivalNeedsWellFormedIdsOfAHeldRequest) {
  const std::string ann = add_singer("Ann");
  const std::string unknown = "0b0e2b2c-3a8e-4f1e-9d6a-3f2a1b0c9d8e";
  // rfind from position 0 returning 0 means the refusal starts with the given prefix.
  EXPECT_EQ(refused("add_late_arrival", R"({"singerId":"abc","requestId":"abc"})")
                .rfind("Invalid singer_id: ", 0),
            0U);
  EXPECT_EQ(refused("add_late_arrival", "{\"singerId\":\"" + ann + "\",\"requestId\":\"x\"}")
                .rfind("Invalid request_id: ", 0),
            0U);
  EXPECT_EQ(refused("add_late_arrival",
                    "{\"singerId\":\"" + ann + "\",\"requestId\":\"" + unknown + "\"}"),
            "Request not found");
  EXPECT_EQ(ok("get_rotation"), R"({"rounds":[],"current_round":0,"current_position":0})");
}

TEST_F(RequestCommandsTest, AddLateArrivalMovesARequestThatHoldsASlot) {
  const std::string ann = add_singer("Ann");
  add_singer("Bob");
  ok("submit_request", R"({"singerName":"Ann","songName":"x"})");
  ok("submit_request", R"({"singerName":"Bob","songName":"y"})");
  std::string request;
  {
    auto session = state_->session->lock();
    for (const auto& [id, r] : session->requests) {
      if (r.singer_ids.front().to_string() == ann) {
        request = id.to_string();
      }
    }
  }
  attach_relay_client();
  EXPECT_EQ(
      ok("add_late_arrival", "{\"singerId\":\"" + ann + "\",\"requestId\":\"" + request + "\"}"),
      "null");
  const auto rotation = support::json::parse(ok("get_rotation"));
  ASSERT_TRUE(rotation.has_value());
  // The path reads the first member "rounds", its first round, then that round's second member
  // "singers".
  const auto& round_1 = rotation->object()[0].value.array()[0].object()[1].value.array();
  ASSERT_EQ(round_1.size(), 2U);
  // The host's rotation keeps the vacated slot as "Empty", while the relay's update shows round 1
  // with only Bob.
  EXPECT_EQ(round_1[0].string(), "Empty") << "the earlier slot was vacated";
  EXPECT_EQ(relay_messages(),
            std::vector<std::string>{
                R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Bob"]},)"
                R"({"round":2,"singers":["Ann"]}],"current_round":0,"current_position":0,)"
                R"("is_playing":false})"});
  auto session = state_->session->lock();
  const auto& moved = *session->get_request(*rotation::RequestId::parse(request));
  // The moved request now sits first in round 2.
  EXPECT_EQ(moved.round, 2U);
  EXPECT_EQ(moved.position, 0U);
}

// With no relay client attached, every command still succeeds and no relay message is recorded.
TEST_F(RequestCommandsTest, WithoutARelayClientNothingIsSentAndAllSucceed) {
  add_singer("Ann");
  ok("add_song_request", song_args("Ann", "Queen/Bohemian.zip", "B"));
  ok("submit_request", R"({"singerName":"Ann","songName":"x"})");
  ok("add_late_arrival_song_request", song_args("Ann", "Queen/Bohemian.zip", "B"));
  EXPECT_TRUE(relay_messages().empty());
}

} // namespace
} // namespace corvella::host::testing
