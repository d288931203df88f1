// The one fixture of the host tests: the seven shared objects over a catalog file in a fresh
// temporary folder, the audio queue's receiving end in the test's hands (no audio thread runs),
// a recording event sink, fake windows, and the dispatcher with the host's command table.
// Calls go through the dispatcher with JSON text, as the interface sends them.
#pragma once

#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/host/state/shared_state.h"
#include "corvella/relay/protocol/host_message.h"
#include "corvella/support/channel.h"
#include "corvella/support/testing/temp_dir.h"
#include "fakes/fake_window_facility.h"
#include "fakes/recording_event_sink.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvella::host::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
using TempFolder = support::testing::TempDir;

class HostFixture : public ::testing::Test {
protected:
  HostFixture();
  ~HostFixture() override;

  // Calls a command by name with JSON arguments and gives its answer; asynchronous commands are
  // awaited (up to a few seconds). REQUIRES: the name is a host command.
  Answer call(std::string_view name, std::string_view args_json = "{}");
  // The answer's JSON, failing the test when the call was refused.
  std::string ok(std::string_view name, std::string_view args_json = "{}");
  // The refusal text, failing the test when the call succeeded.
  std::string refused(std::string_view name, std::string_view args_json = "{}");

  // Sets up a relay link whose messages the test reads; returns nothing before this is called.
  void attach_relay_client();
  // Every message queued for the relay since the last look, as wire JSON.
  std::vector<std::string> relay_messages();
  // Every audio command queued since the last look.
  std::vector<AudioCmd> audio_commands();
  // The audio thread is gone: later sends fail.
  void close_audio_queue() { audio_rx_.reset(); }
  // The queue's receiving end, for an audio thread of the test's own.
  // REQUIRES: not taken or closed before.
  AudioCmdReceiver take_audio_receiver();

  // Creates a file (and its folders) under the temporary folder; returns its absolute path.
  std::filesystem::path make_file(const std::filesystem::path& relative);
  // Sets the watcher state's library folder.
  void set_library_folder(std::optional<std::filesystem::path> folder);
  // Asks for a library job on `folder` in this show's line, as a dispatched call does.
  // REQUIRES: `folder` names a folder.
  LibraryRequest ask_library(LibraryJob kind, const std::filesystem::path& folder);

  // Adds a singer by name and returns its id text.
  std::string add_singer(std::string_view name);

  TempFolder temp_;
  std::unique_ptr<SharedState> state_;
  RecordingEventSink events_;
  FakeWindowFacility windows_;
  std::unique_ptr<Dispatcher> dispatcher_;

private:
  void run_async(std::function<void()> task);

  std::optional<AudioCmdReceiver> audio_rx_;
  std::optional<support::Receiver<relay::HostMessage>> relay_rx_;
  std::mutex tasks_mutex_;
  std::vector<std::thread> tasks_; // guarded by tasks_mutex_
};

// The JSON text of a string, for building argument objects.
std::string json_string(std::string_view text);

} // namespace corvella::host::testing
