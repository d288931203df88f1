// The fixture of the relay client's tests: a `HostClient` on a relay runtime of its own, a
// scripted relay peer for it to connect to, a recording event sink and a catalog path in a
// fresh temporary folder. The client is dropped before the runtime, the runtime (which ends every
// task of the client) before the peer and the sink.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/relay_client/host_client.h"
#include "corvella/relay/runtime.h"
#include "corvella/support/testing/temp_dir.h"
#include "fakes/fake_relay_peer.h"
#include "fakes/fake_window_facility.h"
#include "fakes/recording_event_sink.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::testing {

inline constexpr std::chrono::seconds kEventWait{10};

// Whether `client` stopped running (closed, or its first connection failed) before the deadline.
bool wait_stopped(const HostClient& client);

class RelayClientFixture : public ::testing::Test {
protected:
  RelayClientFixture();
  ~RelayClientFixture() override;

  // Connects the client to the peer's host route with `token`.
  void connect(std::string_view token = "t0ken");
  // Connects and waits until the peer has the connection and the client told "host-connected".
  // REQUIRES: called once per test, before any other event.
  void connect_and_wait();
  // The payload of the first event named `name`, once there is one; nothing by the deadline.
  std::optional<std::string> wait_event(std::string_view name);
  // The events so far, once there are at least `count`; fewer only at the deadline.
  std::vector<RecordedEvent> wait_events(std::size_t count);

  support::testing::TempDir temp_;
  std::filesystem::path db_path_;
  RecordingEventSink events_;
  FakeWindowFacility windows_;
  AppHandle app_{events_, windows_};
  FakeRelayPeer peer_;
  std::optional<relay::Runtime> runtime_;
  HostClient client_;
};

} // namespace corvella::host::testing
