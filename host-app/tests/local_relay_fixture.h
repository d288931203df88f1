// The fixture of the tests that run the real local relay through the relay commands, with the
// relay's test WebSocket clients as singers' phones: the host fixture, a relay started on a port
// the system chose, and its stop when the test ends. Beside it, the helpers these tests and those
// of the relay client on a relay of their own share: counting and awaiting the recorded events and
// reading a phone's frames. Every wait is bounded.
#pragma once

#include "corvella/relay/testing/test_client.h"
#include "fakes/recording_event_sink.h"
#include "host_fixture.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::testing {

// How many of `events` are named `name`.
std::size_t count_named(const std::vector<RecordedEvent>& events, std::string_view name);

// Whether `sink` holds at least `count` events named `name` before the deadline.
bool wait_count(const RecordingEventSink& sink, std::string_view name, std::size_t count,
                std::chrono::milliseconds wait = std::chrono::seconds(20));

// Reads the phone's frames, at most `max_frames` of them, until one starts with `prefix`; empty
// when none came.
std::string read_until(relay::testing::WsClient& phone, std::string_view prefix,
                       std::size_t max_frames = std::numeric_limits<std::size_t>::max());

class LocalRelayFixture : public HostFixture {
protected:
  ~LocalRelayFixture() override;

  // Starts the local relay through its command on a port the system chose; returns the port.
  std::uint16_t start();
  // The payload of the `nth` event named `name` (counted from 1), once there is one; nothing by
  // the deadline.
  std::optional<std::string> wait_event(std::string_view name, std::size_t nth = 1);
};

} // namespace corvella::host::testing
