/*
 * Implements the shared helpers and the fixture's relay lifetime. The helpers count or await named
 * events in the recording sink, or read a phone's text frames until one matches. The fixture
 * starts the server through its command and reads the port from the answer. The destructor sends
 * the stop command.
 */
#include "local_relay_fixture.h"

namespace corvella::host::testing {

using relay::testing::Received;

std::size_t count_named(const std::vector<RecordedEvent>& events, std::string_view name) {
  std::size_t n = 0;
  for (const auto& event : events) {
    n += event.name == name ? 1 : 0;
  }
  return n;
}

bool wait_count(const RecordingEventSink& sink, std::string_view name, std::size_t count,
                std::chrono::milliseconds wait) {
  return sink.wait_until([&](const auto& events) { return count_named(events, name) >= count; },
                         wait);
}

std::string read_until(relay::testing::WsClient& phone, std::string_view prefix,
                       std::size_t max_frames) {
  for (std::size_t i = 0; i < max_frames; ++i) {
    const Received got = phone.read();
    // Any non-text result ends the search at once with empty, rather than reading further frames.
    if (got.kind != Received::Kind::Text) {
      return {};
    }
    if (got.text.starts_with(prefix)) {
      return got.text;
    }
  }
  return {};
}

LocalRelayFixture::~LocalRelayFixture() {
  (void)call("stop_local_server");
}

std::uint16_t LocalRelayFixture::start() {
  const std::string info = ok("start_local_server", R"({"port":0})");
  const auto colon = info.find(':', info.find("0.0.0.0"));
  return static_cast<std::uint16_t>(std::stoi(info.substr(colon + 1)));
}

std::optional<std::string> LocalRelayFixture::wait_event(std::string_view name, std::size_t nth) {
  return events_.wait_payload(name, nth, std::chrono::seconds(10));
}

} // namespace corvella::host::testing
