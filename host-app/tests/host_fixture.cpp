/*
 * Builds shared state over a temporary catalog path with a fresh audio queue, and a dispatcher
 * whose async work runs on threads the fixture joins when destroyed. call dispatches a command and
 * waits a bounded time for its answer; ok and refused wrap it and record a failure when the answer
 * is not the one expected. The relay and audio helpers take what their channels hold now without
 * waiting.
 */
#include "host_fixture.h"

#include "corvella/support/json_writer.h"
#include "fakes/recording_relay_link.h"

#include <chrono>
#include <fstream>
#include <future>

namespace corvella::host::testing {

HostFixture::HostFixture() {
  // The sender goes into the state, so audio commands issued by commands arrive on audio_rx_.
  auto [tx, rx] = make_audio_queue();
  audio_rx_.emplace(std::move(rx));
  state_ = std::make_unique<SharedState>(SharedStateInit{
      .cmd_tx = std::move(tx),
      .db_path = temp_.path() / kCatalogFileName,
      .library_path = std::nullopt,
      .playlist = {},
      .session = nullptr,
  });
  // Commands emit into events_ and reach windows_ through this handle; their async work goes to
  // run_async.
  dispatcher_ = std::make_unique<Dispatcher>(
      *state_, AppHandle(events_, windows_),
      [this](std::function<void()> task) { run_async(std::move(task)); });
}

HostFixture::~HostFixture() {
  {
    std::lock_guard lock(tasks_mutex_);
    // Every task started by a command is joined before the state and sinks it may use are
    // destroyed.
    for (auto& task : tasks_) {
      task.join();
    }
  }
  // A watcher still running calls into the event sink: it stops before the sink goes.
  std::unique_ptr<FolderWatcher> watcher = std::move(state_->library_watcher.lock()->watcher);
}

// Each task gets its own thread, started at once and kept until the destructor joins it.
void HostFixture::run_async(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  tasks_.emplace_back(std::move(task));
}

Answer HostFixture::call(std::string_view name, std::string_view args_json) {
  // The callback holds the promise by shared_ptr, so an answer that comes late, after call gave
  // up, still has a live promise to set.
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  const Dispatch dispatched = dispatcher_->dispatch(
      name, CallArgs::json(args_json), [answer](Answer a) { answer->set_value(std::move(a)); });
  // Names the dispatcher does not handle are reported as the command_not_found error, without
  // waiting.
  if (dispatched == Dispatch::NotHostCommand) {
    ADD_FAILURE() << name << " is not a host command";
    return std::unexpected(command_not_found(name));
  }
  // A missing answer fails the test after 10 seconds instead of hanging it.
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << name << " did not answer";
    return std::unexpected(std::string("no answer"));
  }
  return future.get();
}

std::string HostFixture::ok(std::string_view name, std::string_view args_json) {
  const Answer answer = call(name, args_json);
  if (!answer) {
    ADD_FAILURE() << name << " " << args_json << " refused: " << answer.error();
    // An empty string lets the test run on after the failure is recorded.
    return {};
  }
  return *answer;
}

std::string HostFixture::refused(std::string_view name, std::string_view args_json) {
  const Answer answer = call(name, args_json);
  if (answer) {
    ADD_FAILURE() << name << " " << args_json << " succeeded: " << *answer;
    return {};
  }
  return answer.error();
}

void HostFixture::attach_relay_client() {
  auto [tx, rx] = support::make_channel<relay::HostMessage>();
  relay_rx_.emplace(std::move(rx));
  // Replaces the local server's host client, so relay messages from commands land on the channel
  // that relay_messages reads.
  state_->local_server.lock()->host_client = std::make_unique<RecordingRelayLink>(std::move(tx));
}

std::vector<std::string> HostFixture::relay_messages() {
  std::vector<std::string> out;
  if (!relay_rx_) {
    return out;
  }
  // Each queued message is written out as its JSON text; the loop stops when the channel is empty
  // now.
  while (auto message = relay_rx_->try_recv()) {
    out.push_back(relay::write_host_message(*message));
  }
  return out;
}

std::vector<AudioCmd> HostFixture::audio_commands() {
  std::vector<AudioCmd> out;
  if (!audio_rx_) {
    return out;
  }
  while (auto cmd = audio_rx_->try_recv()) {
    out.push_back(std::move(*cmd));
  }
  return out;
}

AudioCmdReceiver HostFixture::take_audio_receiver() {
  // After this, audio_commands returns nothing, since audio_rx_ is empty.
  AudioCmdReceiver rx = std::move(*audio_rx_);
  audio_rx_.reset();
  return rx;
}

std::filesystem::path HostFixture::make_file(const std::filesystem::path& relative) {
  const std::filesystem::path path = temp_.path() / relative;
  std::filesystem::create_directories(path.parent_path());
  // Parent folders are created first; the contents are a short nonempty text.
  std::ofstream(path) << "song";
  return path;
}

void HostFixture::set_library_folder(std::optional<std::filesystem::path> folder) {
  // Only the path is set; no watcher is started here.
  state_->library_watcher.lock()->library_path = std::move(folder);
}

LibraryRequest HostFixture::ask_library(LibraryJob kind, const std::filesystem::path& folder) {
  auto asked = ask_library_job(state_->library_line, kind, folder.string());
  if (!asked) {
    ADD_FAILURE() << asked.error();
    // Without a request there is nothing to return, so the process stops here.
    std::abort();
  }
  return std::move(*asked);
}

std::string HostFixture::add_singer(std::string_view name) {
  const std::string id = ok("add_singer", "{\"name\":" + json_string(name) + "}");
  // The answer is the id as a JSON string.
  return id.size() >= 2 ? id.substr(1, id.size() - 2) : id;
}

// Writes the text as a quoted JSON string through the writer; for example, Ann becomes "Ann".
std::string json_string(std::string_view text) {
  support::json::Writer w;
  w.write_string(text);
  return w.take();
}

} // namespace corvella::host::testing
