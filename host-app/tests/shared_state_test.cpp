/*
 * Checks the values a newly built SharedState starts with, and how the audio command channel
 * behaves once its receiver is gone. The first test builds the state from an init struct with a
 * null session and reads every field through its lock or atomic. The second sends commands through
 * an AudioState built alone and drops the receiving end between sends.
 */
#include "corvella/host/state/shared_state.h"

#include <gtest/gtest.h>

namespace corvella::host {
namespace {

TEST(SharedStateTest, StartValues) {
  auto [tx, rx] = make_audio_queue();
  // The session is passed as null, yet the checks at the end read an empty session, not playing,
  // through state.session.
  SharedState state(SharedStateInit{.cmd_tx = std::move(tx),
                                    .db_path = "catalog.db",
                                    .library_path = std::filesystem::path("/songs"),
                                    .playlist = {},
                                    .session = nullptr});
  const AudioState& audio = state.audio;
  EXPECT_EQ(*audio.position->lock(), 0.0);
  EXPECT_EQ(*audio.state->lock(), audio::PlaybackState::Stopped);
  EXPECT_EQ(*audio.volume->lock(), 1.0F);
  EXPECT_EQ(*audio.pitch->lock(), 0.0F);
  EXPECT_EQ(*audio.tempo->lock(), 1.0F);
  EXPECT_TRUE(audio.is_finished->load());
  EXPECT_FALSE(audio.has_cdg->load());
  EXPECT_EQ(*audio.cdg_duration->lock(), 0.0);
  EXPECT_FALSE(audio.cdg_decoder->lock()->has_value());
  EXPECT_TRUE(audio.auto_advance->load());
  EXPECT_FALSE(audio.song_completed->load());
  EXPECT_FALSE(audio.last_cdg_frame->lock()->has_value());

  EXPECT_FALSE(state.db.lock()->conn.has_value());
  EXPECT_EQ(state.db.lock()->db_path, "catalog.db");
  EXPECT_EQ(state.library_watcher.lock()->library_path, std::filesystem::path("/songs"));
  // The library path is kept, but no watcher exists until one is started.
  EXPECT_EQ(state.library_watcher.lock()->watcher, nullptr) << "known, not watched";
  {
    auto breaks = state.break_tracks.lock();
    EXPECT_EQ(breaks->auto_advance_delay_secs, 10.0);
    EXPECT_EQ(breaks->completion_mode, audio::CompletionMode::Silence);
    // The break-track state gets the same catalog path as the database state.
    EXPECT_EQ(breaks->db_path, "catalog.db");
    EXPECT_TRUE(breaks->playlist.tracks.empty());
  }
  {
    auto local_server = state.local_server.lock();
    EXPECT_EQ(local_server->runtime, nullptr);
    EXPECT_EQ(local_server->server, nullptr);
    EXPECT_FALSE(local_server->addr.has_value());
    EXPECT_EQ(local_server->host_client, nullptr);
  }
  EXPECT_TRUE(state.song_files->lock()->empty());
  auto session = state.session->lock();
  EXPECT_TRUE(session->rotation.rounds.empty());
  EXPECT_FALSE(session->is_playing);
}

TEST(SharedStateTest, AudioSendsFailOnceTheAudioThreadIsGone) {
  auto [tx, rx] = make_audio_queue();
  const AudioState audio = AudioState::create(std::move(tx));
  ASSERT_TRUE(audio.cmd_tx.send(audio_cmd::Pause{}).has_value());
  // The first send succeeds, and the receiver reads back the very command that was queued.
  EXPECT_EQ(rx.try_recv(), AudioCmd{audio_cmd::Pause{}});
  { auto gone = std::move(rx); }
  const auto sent = audio.cmd_tx.send(audio_cmd::Stop{});
  ASSERT_FALSE(sent.has_value());
  // A send after the channel closes returns an error value instead of the queued command, carrying
  // this exact message.
  EXPECT_EQ(sent.error().message(), "sending on a closed channel");
}

} // namespace
} // namespace corvella::host
