/*
 * Builds and tears down the relay client fixture and supplies its bounded waits. The constructor
 * creates the relay runtime; the destructor drops the client before the runtime. wait_event and
 * wait_events wait on the recording sink for at most kEventWait, and wait_stopped polls the
 * client's running state until the same deadline.
 */
#include "relay_client_fixture.h"

#include <thread>

namespace corvella::host::testing {

RelayClientFixture::RelayClientFixture() : db_path_(temp_.path() / "catalog.db") {
  runtime_.emplace(2);
}

RelayClientFixture::~RelayClientFixture() {
  // Assigning a default HostClient ends the connected client while the runtime that runs its tasks
  // still exists.
  client_ = HostClient();
  runtime_.reset();
}

void RelayClientFixture::connect(std::string_view token) {
  client_.connect_cloud(*runtime_, app_, db_path_, peer_.base_url(), token);
}

void RelayClientFixture::connect_and_wait() {
  connect();
  ASSERT_TRUE(peer_.wait_target());
  ASSERT_TRUE(wait_event("host-connected"));
}

std::optional<std::string> RelayClientFixture::wait_event(std::string_view name) {
  return events_.wait_payload(name, 1, kEventWait);
}

std::vector<RecordedEvent> RelayClientFixture::wait_events(std::size_t count) {
  (void)events_.wait_until([&](const auto& events) { return events.size() >= count; }, kEventWait);
  return events_.events();
}

bool wait_stopped(const HostClient& client) {
  // The state has no notification of its own: look at it until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + kEventWait;
  while (client.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // Yields instead of sleeping so the loop sees the change as soon as the client's threads make
    // it.
    std::this_thread::yield();
  }
  return true;
}

} // namespace corvella::host::testing
