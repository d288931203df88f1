#include "corvella/host/commands/turn_commands.h"

#include "host_fixture.h"

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

class TurnCommandsTest : public HostFixture {
protected:
  TurnCommandsTest() {
    song_ = make_file("lib/Queen/Bohemian.zip");
    set_library_folder(temp_.path() / "lib");
  }

  void request_file(std::string_view singer, std::string_view title) {
    ok("add_song_request", "{\"singerName\":" + json_string(singer) +
                               R"(,"songFilepath":"Queen/Bohemian.zip","songTitle":)" +
                               json_string(title) + R"(,"songArtist":"Queen"})");
  }
  void request_name(std::string_view singer) {
    ok("submit_request", "{\"singerName\":" + json_string(singer) + R"(,"songName":"x"})");
  }

  fs::path song_;
};

TEST_F(TurnCommandsTest, NobodyNextIsNullAndCannotStart) {
  EXPECT_EQ(ok("get_next_up"), "null");
  EXPECT_EQ(refused("start_playing"), "no more singers in the rotation");
  add_singer("Ann");
  request_name("Ann");
  ok("pause_singer", R"({"singerName":"Ann"})");
  EXPECT_EQ(ok("get_next_up"), "null") << "every remaining slot is paused";
  EXPECT_EQ(refused("start_playing"), "no more singers in the rotation");
  EXPECT_TRUE(audio_commands().empty());
}

TEST_F(TurnCommandsTest, NextUpIsWrittenWithItsKeysInOrder) {
  const std::string ann = add_singer("Ann");
  request_name("Ann");
  const rotation::Request request = state_->session->lock()->requests.begin()->second;
  EXPECT_EQ(ok("get_next_up"), "{\"request_id\":\"" + request.id.to_string() + "\",\"song_id\":\"" +
                                   request.song_id.to_string() + "\",\"singer_ids\":[\"" + ann +
                                   "\"],\"stage_names\":[\"Ann\"],\"round\":1,"
                                   "\"position\":0,\"is_group\":false}");
}

TEST_F(TurnCommandsTest, StartPlayingSendsTheFileAndTellsTheRelay) {
  add_singer("Ann");
  request_file("Ann", "Bohemian Rhapsody");
  attach_relay_client();
  EXPECT_EQ(ok("start_playing"),
            R"({"singer_names":["Ann"],"song_title":"Bohemian Rhapsody","song_artist":"Queen",)"
            R"("round":1,"position":0,"is_group":false,"has_file":true})");
  const rotation::RequestId turn = state_->session->lock()->requests.begin()->first;
  const std::vector<AudioCmd> queued{audio_cmd::PlayFile{song_.string(), turn}};
  EXPECT_EQ(audio_commands(), queued) << "the turn's song, tagged with the turn";
  const auto messages = relay_messages();
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(
      messages[0],
      R"({"type":"song_playing","singer_name":"Ann","song_title":"Bohemian Rhapsody","round":1})");
  EXPECT_EQ(messages[1], R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann"]}],)"
                         R"("current_round":0,"current_position":0,"is_playing":true})");
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Ann"],"song_title":"Bohemian Rhapsody",)"
                                 R"("song_artist":"Queen","round":1,"position":0,)"
                                 R"("is_group":false,"has_file":true})")
      << "the playing turn starts over";
  EXPECT_EQ(audio_commands().size(), 1U);
}

TEST_F(TurnCommandsTest, ATurnWithoutAFileStartsWithoutAudio) {
  add_singer("Ann");
  request_name("Ann");
  attach_relay_client();
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Ann"],"song_title":"","song_artist":"",)"
                                 R"("round":1,"position":0,"is_group":false,"has_file":false})");
  EXPECT_TRUE(audio_commands().empty());
  EXPECT_EQ(relay_messages().front(),
            R"({"type":"song_playing","singer_name":"Ann","song_title":"Unknown","round":1})");
}

TEST_F(TurnCommandsTest, AFileThatIsGoneBlocksTheTurnEveryTime) {
  add_singer("Ann");
  request_file("Ann", "B");
  fs::remove(song_);
  const std::string error = "Song file not found: " + song_.string() +
                            ". Browse/scan the exact karaoke library folder that contains this "
                            "file.";
  EXPECT_EQ(refused("start_playing"), error);
  EXPECT_EQ(refused("start_playing"), error);
  EXPECT_TRUE(audio_commands().empty());
  EXPECT_FALSE(state_->session->lock()->is_playing);
}

TEST_F(TurnCommandsTest, AClosedAudioQueueBlocksFileTurnsOnly) {
  add_singer("Ann");
  add_singer("Bob");
  request_file("Ann", "B");
  request_name("Bob");
  close_audio_queue();
  EXPECT_EQ(refused("start_playing"), "Audio thread unavailable: sending on a closed channel");
  EXPECT_FALSE(state_->session->lock()->is_playing);
  ok("pause_singer", R"({"singerName":"Ann"})");
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Bob"],"song_title":"","song_artist":"",)"
                                 R"("round":1,"position":1,"is_group":false,"has_file":false})");
}

TEST_F(TurnCommandsTest, CompleteCurrentNamesTheNextTurnOrTheEnd) {
  add_singer("Ann");
  add_singer("Bob");
  request_name("Ann");
  request_name("Bob");
  attach_relay_client();
  EXPECT_EQ(refused("complete_current"), "no singer is currently playing");
  EXPECT_TRUE(relay_messages().empty());
  ok("start_playing");
  relay_messages();
  EXPECT_EQ(ok("complete_current"), R"x("Song completed. Next up: Bob (Round 1, Position 2)")x");
  EXPECT_EQ(relay_messages(),
            (std::vector<std::string>{
                R"({"type":"song_completed"})",
                R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Bob"]}],)"
                R"("current_round":0,"current_position":1,"is_playing":false})"}));
  ok("start_playing");
  EXPECT_EQ(ok("complete_current"), R"("Song completed. No more singers in the rotation.")");
}

// Every window reads the turn on stage as "start_playing" answered it, until it is completed:
// also while its song has ended with auto-advance off, and while its singer is paused.
TEST_F(TurnCommandsTest, NowPlayingIsTheTurnOnStageUntilItIsCompleted) {
  add_singer("Ann");
  add_singer("Bob");
  request_file("Ann", "Bohemian Rhapsody");
  request_name("Bob");
  EXPECT_EQ(ok("get_now_playing"), "null") << "before the show";
  const std::string started = ok("start_playing");
  EXPECT_EQ(ok("get_now_playing"), started);
  ok("pause_singer", R"({"singerName":"Ann"})");
  EXPECT_EQ(ok("get_now_playing"), started) << "a pause does not take the turn off the stage";
  ok("complete_current");
  EXPECT_EQ(ok("get_now_playing"), "null") << "between turns";
  const std::string second = ok("start_playing");
  EXPECT_EQ(second, R"({"singer_names":["Bob"],"song_title":"","song_artist":"",)"
                    R"("round":1,"position":1,"is_group":false,"has_file":false})");
  EXPECT_EQ(ok("get_now_playing"), second);
}

TEST_F(TurnCommandsTest, GroupTurnsJoinTheirNamesWithPlus) {
  add_singer("Ann");
  add_singer("Bob");
  {
    auto session = state_->session->lock();
    std::vector<rotation::SingerId> ids;
    for (const char* name : {"Ann", "Bob"}) {
      ids.push_back(session->singers.find_by_name(name).front());
    }
    const rotation::RequestId request;
    auto group =
        rotation::Request::new_group(request, ids, {"Ann", "Bob"}, {}, rotation::SongId{}, true);
    session->requests.insert_or_assign(request, group);
    session->rotation.rounds.push_back(rotation::Round{1, {}});
    session->rotation.rounds[0].append(request, ids);
    session->requests.at(request).round = 1;
    session->requests.at(request).position = 0;
  }
  attach_relay_client();
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Ann","Bob"],"song_title":"",)"
                                 R"("song_artist":"","round":1,"position":0,"is_group":true,)"
                                 R"("has_file":false})");
  EXPECT_EQ(
      relay_messages().front(),
      R"({"type":"song_playing","singer_name":"Ann + Bob","song_title":"Unknown","round":1})");
}

} // namespace
} // namespace corvella::host::testing
