/*
 * Tests for the singer commands, each sent by name with JSON argument text through the HostFixture
 * base. Results are checked by the text answered, the session's singers and requests, the queued
 * audio commands and the messages that reach an attached relay client. The helpers queue requests
 * either by a plain song name or by a file in a library folder, and read request ids and statuses
 * straight from the locked session. Order matters: requests must exist before start_playing, and
 * the relay client must be attached before the command whose messages a test counts.
 */
#include "corvella/host/commands/singer_commands.h"

#include "host_fixture.h"

#include <algorithm>
#include <chrono>

namespace corvella::host::testing {
namespace {

using namespace std::chrono_literals;

class SingerCommandsTest : public HostFixture {
protected:
  // Queues a request by song name only, so it has no file; both texts go through json_string
  // instead of being pasted into the JSON.
  void request_name(std::string_view singer, std::string_view song = "x") {
    ok("submit_request",
       "{\"singerName\":" + json_string(singer) + ",\"songName\":" + json_string(song) + "}");
  }
  // Creates lib/a.mp3 and makes lib the library folder before queueing, so the relative
  // songFilepath "a.mp3" has a root to resolve against.
  void request_file(std::string_view singer) {
    make_file("lib/a.mp3");
    set_library_folder(temp_.path() / "lib");
    ok("add_song_request", "{\"singerName\":" + json_string(singer) +
                               R"(,"songFilepath":"a.mp3","songTitle":"A","songArtist":"B"})");
  }
  // The ids of the singer's requests, oldest round first.
  std::vector<std::string> requests_of(std::string_view singer) {
    // The lock is held for the whole scan. Matching uses only the first stage name, so a group
    // request counts for its first singer. A request with no round sorts as round 0, ahead of
    // round 1. Pairs sort by round, then by id text, so two requests in one round come in id-text
    // order, not by position.
    auto session = state_->session->lock();
    std::vector<std::pair<std::uint32_t, std::string>> found;
    for (const auto& [id, r] : session->requests) {
      if (!r.stage_names.empty() && r.stage_names.front() == singer) {
        found.emplace_back(r.round.value_or(0), id.to_string());
      }
    }
    std::ranges::sort(found);
    std::vector<std::string> ids;
    for (auto& [round, id] : found) {
      ids.push_back(id);
    }
    return ids;
  }
  // Both the parsed id and the lookup result are dereferenced, so the text must be a valid id of a
  // request that exists in the session.
  rotation::RequestStatus status_of(const std::string& request) {
    return state_->session->lock()->get_request(*rotation::RequestId::parse(request))->status;
  }
  // Plain concatenation: the id is inserted between quotes as given, which lets tests pass "abc"
  // or an unknown id to reach the refusals.
  static std::string singer_arg(const std::string& id) { return "{\"singerId\":\"" + id + "\"}"; }
  static std::string request_arg(const std::string& id) { return "{\"requestId\":\"" + id + "\"}"; }
};

// Two singers named "Ann" get distinct ids, and an empty name is accepted. Pausing by name then
// marks the first Ann only, since the second stays unpaused.
TEST_F(SingerCommandsTest, AddSingerNeverChecksTheName) {
  const std::string first = add_singer("Ann");
  const std::string second = add_singer("Ann");
  add_singer("");
  EXPECT_NE(first, second);
  ok("pause_singer", R"({"singerName":"Ann"})");
  auto session = state_->session->lock();
  EXPECT_TRUE(session->singers.get(*rotation::SingerId::parse(first))->is_paused);
  EXPECT_FALSE(session->singers.get(*rotation::SingerId::parse(second))->is_paused);
  EXPECT_EQ(session->singers.find_by_name("").size(), 1U);
}

TEST_F(SingerCommandsTest, GetSingersListsOldestFirstWithThePlainName) {
  EXPECT_EQ(ok("get_singers"), "[]");
  const std::string ann = add_singer("Ann");
  const std::string bob = add_singer("Bob");
  {
    // The lock is released when this block ends, before the commands below take the session again.
    auto session = state_->session->lock();
    // Only the order matters here: Ann's time is one nanosecond after Bob's, so Bob, added second,
    // is listed first.
    const auto when = support::UtcTime{} + 1000s;
    session->singers.get_mut(*rotation::SingerId::parse(ann))->created_at = when + 1ns;
    session->singers.get_mut(*rotation::SingerId::parse(bob))->created_at = when;
  }
  ok("pause_singer", R"({"singerName":"Ann"})");
  EXPECT_EQ(ok("get_singers"), "[{\"id\":\"" + bob + "\",\"name\":\"Bob\",\"is_paused\":false}," +
                                   "{\"id\":\"" + ann + "\",\"name\":\"Ann\",\"is_paused\":true}]");
}

// Zero open requests leave out the count, one gives "song", and more give "songs". Each pass adds
// and deletes a fresh Ann, and the empty list afterwards shows each pass starts from nothing.
TEST_F(SingerCommandsTest, DeleteSingerCountsOpenRequestsWithThePluralRule) {
  struct Case {
    int open_requests;
    const char* text;
  };
  const Case cases[] = {
      {0, "\"Removed Ann\""},
      {1, "\"Removed Ann and 1 queued song\""},
      {3, "\"Removed Ann and 3 queued songs\""},
  };
  for (const Case& c : cases) {
    const std::string ann = add_singer("Ann");
    for (int i = 0; i < c.open_requests; ++i) {
      request_name("Ann", "song " + std::to_string(i));
    }
    EXPECT_EQ(ok("delete_singer", singer_arg(ann)), c.text);
    EXPECT_EQ(ok("get_singers"), "[]");
  }
}

// Trace: "one" plays and completes, and the second start_playing puts "two" on stage while the
// file request stays queued. The delete cancels those two, which gives the count of 2, and leaves
// "one" Completed. Because one of them was playing, exactly one Stop is queued.
TEST_F(SingerCommandsTest, DeleteSingerLeavesFinishedRequestsAndStopsAPlayingOne) {
  const std::string ann = add_singer("Ann");
  request_name("Ann", "one");
  request_name("Ann", "two");
  request_file("Ann");
  ok("start_playing");
  ok("complete_current");
  ok("start_playing");
  // Discarded, so the check after the delete sees only what the delete queued.
  audio_commands();
  attach_relay_client();
  EXPECT_EQ(ok("delete_singer", singer_arg(ann)), "\"Removed Ann and 2 queued songs\"");
  EXPECT_EQ(audio_commands(), std::vector<AudioCmd>{audio_cmd::Stop{}});
  EXPECT_EQ(relay_messages().size(), 1U) << "the rotation update goes to the relay";
  // The file request was cancelled, and its song-file entry is gone with it.
  EXPECT_EQ(state_->song_files->lock()->size(), 0U);
  const auto ids = requests_of("Ann");
  ASSERT_EQ(ids.size(), 3U);
  EXPECT_EQ(status_of(ids[0]), rotation::RequestStatus::Completed);
  EXPECT_EQ(status_of(ids[1]), rotation::RequestStatus::Cancelled);
  EXPECT_EQ(status_of(ids[2]), rotation::RequestStatus::Cancelled);
  const std::string history = ok("get_singer_history", singer_arg(ann));
  EXPECT_NE(history.find("\"Completed\""), std::string::npos) << history;
  EXPECT_NE(history.find("\"Cancelled\""), std::string::npos) << history;
}

// A well-formed id that names nothing gives "not found", while text that is not an id is checked
// by prefix only (rfind at 0), because the rest of that message is not fixed here. move_singer
// refuses a bad request id with the same prefix.
TEST_F(SingerCommandsTest, RemovalRefusals) {
  const std::string unknown = "0b0e2b2c-3a8e-4f1e-9d6a-3f2a1b0c9d8e";
  EXPECT_EQ(refused("delete_singer", singer_arg(unknown)), "Singer not found");
  EXPECT_EQ(refused("delete_request", request_arg(unknown)), "Request not found");
  EXPECT_EQ(refused("delete_singer", singer_arg("abc")).rfind("Invalid singer_id: ", 0), 0U);
  EXPECT_EQ(refused("delete_request", request_arg("abc")).rfind("Invalid request_id: ", 0), 0U);
  EXPECT_EQ(refused("move_singer", R"({"requestId":"abc","toRound":1,"toPosition":0})")
                .rfind("Invalid request_id: ", 0),
            0U);
}

// ids[0] is the file request, from the earlier round, and it completes in the one turn played.
// Cancelling even a completed request still drops its song file. Each delete sends one relay
// update, two in all.
TEST_F(SingerCommandsTest, DeleteRequestCancelsWhateverItsState) {
  add_singer("Ann");
  request_file("Ann");
  request_name("Ann");
  const auto ids = requests_of("Ann");
  ok("start_playing");
  ok("complete_current");
  attach_relay_client();
  EXPECT_EQ(ok("delete_request", request_arg(ids[0])), "\"Cancelled song request for Ann\"")
      << "a completed request";
  EXPECT_EQ(status_of(ids[0]), rotation::RequestStatus::Cancelled);
  EXPECT_EQ(state_->song_files->lock()->size(), 0U);
  EXPECT_EQ(ok("delete_request", request_arg(ids[1])), "\"Cancelled song request for Ann\"")
      << "a request without a song file";
  EXPECT_EQ(relay_messages().size(), 2U) << "each removal updates the relay's rotation";
}

// Deleting the playing request queues a Stop. With the audio queue closed, the delete still
// answers with the same success text.
TEST_F(SingerCommandsTest, DeletingThePlayingRequestStopsAudioEvenWithQueueClosed) {
  add_singer("Ann");
  request_name("Ann");
  ok("start_playing");
  const auto id = requests_of("Ann").front();
  EXPECT_EQ(ok("delete_request", request_arg(id)), "\"Cancelled song request for Ann\"");
  EXPECT_EQ(audio_commands(), std::vector<AudioCmd>{audio_cmd::Stop{}});
  add_singer("Bob");
  request_name("Bob");
  ok("start_playing");
  close_audio_queue();
  EXPECT_EQ(ok("delete_request", request_arg(requests_of("Bob").front())),
            "\"Cancelled song request for Bob\"");
}

// With Ann and Bob both in round 1, moving Bob to round 2 leaves one singer per round, and
// position 5 is accepted there. A refused move sends nothing to the relay. A move naming an
// unknown request answers null, changes nothing and still sends one rotation update.
TEST_F(SingerCommandsTest, MoveSingerMovesOrPassesOnTheEnginesRefusal) {
  add_singer("Ann");
  add_singer("Bob");
  request_name("Ann");
  request_name("Bob");
  attach_relay_client();
  const std::string bob = requests_of("Bob").front();
  EXPECT_EQ(ok("move_singer", "{\"requestId\":\"" + bob + R"(","toRound":2,"toPosition":5})"),
            "null");
  EXPECT_EQ(relay_messages(),
            std::vector<std::string>{
                R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann"]},)"
                R"({"round":2,"singers":["Bob"]}],"current_round":0,"current_position":0,)"
                R"("is_playing":false})"});
  EXPECT_EQ(refused("move_singer", "{\"requestId\":\"" + bob + R"(","toRound":9,"toPosition":0})"),
            "round 9 is out of reach: the rotation has 2 rounds and can grow to round 5");
  EXPECT_TRUE(relay_messages().empty());
  EXPECT_EQ(
      ok("move_singer",
         R"({"requestId":"0b0e2b2c-3a8e-4f1e-9d6a-3f2a1b0c9d8e","toRound":0,"toPosition":0})"),
      "null")
      << "an unknown request changes nothing";
  EXPECT_EQ(relay_messages().size(), 1U) << "and still updates the relay";
}

// Names match exactly: a different case, a trailing space and the empty name are all refused, with
// the name echoed. Unpausing a singer who is not paused succeeds, and each success sends one relay
// message.
TEST_F(SingerCommandsTest, PauseAndUnpauseFindTheExactName) {
  add_singer("Ann");
  for (const char* name : {"ann", "Ann ", ""}) {
    const std::string args = "{\"singerName\":" + json_string(name) + "}";
    EXPECT_EQ(refused("pause_singer", args), std::string("Singer not found: ") + name);
    EXPECT_EQ(refused("unpause_singer", args), std::string("Singer not found: ") + name);
  }
  attach_relay_client();
  EXPECT_EQ(ok("unpause_singer", R"({"singerName":"Ann"})"), "null") << "not paused: still fine";
  EXPECT_EQ(ok("pause_singer", R"({"singerName":"Ann"})"), "null");
  EXPECT_EQ(ok("get_singers").find("\"is_paused\":true") != std::string::npos, true);
  EXPECT_EQ(relay_messages().size(), 2U);
}

} // namespace
} // namespace corvella::host::testing
