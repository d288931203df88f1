#include "test_host.h"

#include "corvella/host/audio/audio_thread.h"

#include <thread>

namespace corvella::host::testing {
namespace {

// Each asynchronous command on a thread of its own, as the shell's runtime runs it.
void run_task(std::function<void()> task) { std::thread(std::move(task)).detach(); }

} // namespace

std::expected<std::unique_ptr<TestHost>, std::string>
TestHost::start(const std::filesystem::path& data_folder) {
  std::unique_ptr<TestHost> host(new TestHost);
  std::shared_ptr<SessionState> session = make_session_state();
  auto [cmd_tx, cmd_rx] = make_audio_queue();
  host->state_ = std::make_unique<SharedState>(SharedStateInit{
      .cmd_tx = std::move(cmd_tx),
      .db_path = data_folder / kCatalogFileName,
      .library_path = std::nullopt,
      .playlist = {},
      .session = session,
  });
  auto spawned = spawn_audio_thread(AudioThreadParts{
      .commands = std::move(cmd_rx),
      .cells = AudioThreadCells::of(host->state_->audio),
      .session = std::move(session),
  });
  if (!spawned) {
    return std::unexpected("failed to spawn thread: " + spawned.error());
  }
  host->dispatcher_ = std::make_unique<Dispatcher>(
      *host->state_, AppHandle(host->events_, host->windows_), run_task);
  return host;
}

} // namespace corvella::host::testing
