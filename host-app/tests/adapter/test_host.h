// The host as the program assembles it at start-up, without windows: the shared state made by
// start-up's own routine over a catalog in the given folder (the audio thread on the real
// player), the dispatcher with the host's command table, events into the adapter's log and
// windows from the test fakes. It lives until the process ends, as the program's does.
#pragma once

#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/state/shared_state.h"
#include "event_log.h"
#include "fakes/fake_window_facility.h"

#include <filesystem>
#include <memory>
#include <string>

namespace corvella::host::testing {

class TestHost {
public:
  // A thread that cannot be started ends the process, as at start-up (status 101).
  [[nodiscard]] static std::unique_ptr<TestHost> start(const std::filesystem::path& data_folder);

  [[nodiscard]] const Dispatcher& dispatcher() const { return *dispatcher_; }
  [[nodiscard]] const EventLog& events() const { return events_; }

private:
  TestHost() = default;

  EventLog events_;
  FakeWindowFacility windows_;
  std::unique_ptr<SharedState> state_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

} // namespace corvella::host::testing
