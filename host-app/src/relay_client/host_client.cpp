/*
 * Holds only a weak reference to a relay session, which its own tasks keep alive. Starting closes
 * any earlier session first, sends are dropped unless a session is running and has checked the
 * message's size, and free helpers build the local and cloud URLs with a percent-encoded token or
 * cut a URL down for display.
 */
#include "corvella/host/relay_client/host_client.h"

#include "corvella/relay/runtime.h"
#include "relay_session.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <fmt/format.h>

namespace corvella::host {

namespace {

// Everything but the unreserved characters is percent-encoded, so a token cannot change the
// query.
std::string encoded_token(std::string_view token) {
  return boost::urls::encode(token, boost::urls::unreserved_chars);
}

} // namespace

HostClient& HostClient::operator=(HostClient&& other) noexcept {
  if (this != &other) {
    // The replaced session is closed, not just forgotten: its tasks keep it alive, so it would
    // otherwise run on.
    close();
    session_ = std::move(other.session_);
  }
  return *this;
}

// Dropping the weak reference alone would leave the session running, since its tasks own it.
HostClient::~HostClient() {
  close();
}

void HostClient::send(relay::HostMessage message) const {
  const auto session = session_.lock();
  if (!session || !session->is_running()) {
    return; // nobody waits for it
  }
  if (auto text = checked_wire_text(message)) {
    session->send(std::move(text));
  }
}

bool HostClient::is_connected() const {
  const auto session = session_.lock();
  return session && session->is_connected();
}

bool HostClient::is_running() const {
  const auto session = session_.lock();
  return session && session->is_running();
}

bool HostClient::is_wound_down() const {
  return session_.expired(); // each task of the session holds it
}

void HostClient::start(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
                       std::string url) {
  // The old session ends asynchronously on its own strand, so it may briefly overlap the new one.
  close();
  auto session =
      std::make_shared<RelaySession>(runtime.context(), app, std::move(url), std::move(db_path));
  session_ = session;
  session->run();
}

void HostClient::close() const {
  if (const auto session = session_.lock()) {
    session->close();
  }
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
