#include "corvella/host/relay/host_client.h"

#include "connection_task.h"
#include "corvella/relay/runtime.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <fmt/format.h>

namespace corvella::host {

void HostClient::send(relay::HostMessage message) const {
  // A closed queue drops the message; nobody waits for it.
  (void)sender.send(std::move(message));
}

void HostClient::start(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
                       std::string url) {
  auto [tx, rx] = support::make_channel<relay::HostMessage>();
  auto wakeup = std::make_shared<WriterWakeup>();
  sender = OutgoingSender(tx, wakeup);
  // Set here as well as in the task, so a reader right after the start sees the client running.
  connected->store(true, std::memory_order_relaxed);
  spawn_connection_task(runtime,
                        ConnectionTask{app, std::move(url), std::move(db_path), connected, closing,
                                       std::move(rx), OutgoingSender(std::move(tx), wakeup),
                                       std::move(wakeup)});
}

void HostClient::close() const {
  closing->store(true, std::memory_order_relaxed);
  sender.wake();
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

namespace {

// Everything but the unreserved characters is percent-encoded, so a token cannot change the
// query.
std::string encoded_token(std::string_view token) {
  return boost::urls::encode(token, boost::urls::unreserved_chars);
}

} // namespace

std::string local_host_url(std::uint16_t port, std::string_view token) {
  return fmt::format("ws://127.0.0.1:{}/host?token={}", port, encoded_token(token));
}

std::string cloud_host_url(std::string_view base_url, std::string_view token) {
  while (base_url.ends_with('/')) {
    base_url.remove_suffix(1);
  }
  return fmt::format("{}/ws/host?token={}", base_url, encoded_token(token));
}

std::string shown_url(std::string_view url) {
  return std::string(url.substr(0, url.find('?')));
}

} // namespace corvella::host
