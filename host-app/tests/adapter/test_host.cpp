/*
 * Assembles a TestHost in dependency order. The visibility observer comes first, then the shared
 * state that writes events into the log, and last the dispatcher over that state.
 */
#include "test_host.h"

#include "corvella/host/shell/window_events.h"
#include "corvella/host/startup/startup_state.h"

#include <thread>

namespace corvella::host::testing {
namespace {

// Each asynchronous command on a thread of its own, as the shell's runtime runs it.
void run_task(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

} // namespace

std::unique_ptr<TestHost> TestHost::start(const std::filesystem::path& data_folder) {
  // A plain new is used because the constructor is private and make_unique cannot reach it.
  std::unique_ptr<TestHost> host(new TestHost);
  host->windows_.set_visibility_observer(
      [events = &host->events_](std::string_view label, bool visible) {
        events->emit(kWindowVisibilityEvent, window_visibility_payload(label, visible));
      });
  host->state_ = std::make_unique<SharedState>(start_shared_state(
      data_folder / kCatalogFileName, AudioThreadStart{.events = &host->events_}));
  host->dispatcher_ = std::make_unique<Dispatcher>(
      *host->state_, AppHandle(host->events_, host->windows_), run_task);
  return host;
}

} // namespace corvella::host::testing
