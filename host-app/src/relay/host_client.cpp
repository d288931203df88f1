#include "corvella/host/relay/host_client.h"

#include "connection_task.h"
#include "corvella/relay/runtime.h"

#include <fmt/format.h>

namespace corvella::host {

namespace {

// Percent-encodes everything but the unreserved characters, so a token cannot change the query.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || ch == '-' || ch == '.' || ch == '_' ||
                            ch == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

} // namespace

void HostClient::send(relay::HostMessage message) const {
  // A closed queue drops the message; nobody waits for it.
  (void)sender.send(std::move(message));
}

void HostClient::start(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
                       std::string url) {
  auto [tx, rx] = support::make_channel<relay::HostMessage>();
  sender = tx;
  // Set here as well as in the task, so a reader right after the start sees the client running.
  connected->store(true, std::memory_order_relaxed);
  spawn_connection_task(runtime, ConnectionTask{app, std::move(url), std::move(db_path),
                                                connected, closing, std::move(rx),
                                                std::move(tx)});
}

void HostClient::connect_local(relay::Runtime& runtime, AppHandle app,
                               std::filesystem::path db_path, std::uint16_t port,
                               std::string_view token) {
  start(runtime, app, std::move(db_path), local_host_url(port, token));
}

void HostClient::connect_cloud(relay::Runtime& runtime, AppHandle app,
                               std::filesystem::path db_path, std::string_view base_url,
                               std::string_view token) {
  start(runtime, app, std::move(db_path), cloud_host_url(base_url, token));
}

std::string local_host_url(std::uint16_t port, std::string_view token) {
  return fmt::format("ws://127.0.0.1:{}/host?token={}", port, percent_encode(token));
}

std::string cloud_host_url(std::string_view base_url, std::string_view token) {
  while (base_url.ends_with('/')) {
    base_url.remove_suffix(1);
  }
  return fmt::format("{}/ws/host?token={}", base_url, percent_encode(token));
}

std::string shown_url(std::string_view url) {
  return std::string(url.substr(0, url.find('?')));
}

} // namespace corvella::host
