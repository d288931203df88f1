/*
 * Holds the relay's shared state: one broadcast channel of serialized messages for the hosts and
 * one for the singers, the connected singers under a shared mutex, the applause total and the host
 * token. Each publish serializes a message once into a shared string that every receiver of that
 * channel reads. Sending defers the receivers' wakeups and runs them afterwards, outside any lock
 * held here. Singer changes update the map under its lock, then tell the host once the lock is
 * released.
 */
#include "corvella/relay/server_state.h"

#include "corvella/support/secret_token.h"
#include "corvella/support/uuid.h"

#include <variant>

namespace corvella::relay {

std::shared_ptr<ServerState> ServerState::create(support::RandomSource& random,
                                                 std::uint32_t applause_start) {
  return std::shared_ptr<ServerState>(new ServerState(random, applause_start));
}

ServerState::ServerState(support::RandomSource& random, std::uint32_t applause_start)
    : applause_(applause_start), random_(random), host_token_(support::make_hex_token(random)) {}

BroadcastChannel<SharedText>::Wakeups
ServerState::publish_to_host(const ServerToHostMessage& message) {
  std::size_t receivers = 0;
  // With no receiver, nothing is serialized or sent, so a host that connects later never sees this
  // message.
  if (host_tx_.receiver_count() == 0) {
    return {};
  }
  return host_tx_.send_deferring_wakeups(
      std::make_shared<const std::string>(write_server_to_host_message(message)), receivers);
}

BroadcastChannel<SharedText>::Wakeups
ServerState::publish_to_singers(const ServerToSingerMessage& message) {
  std::size_t receivers = 0;
  if (singer_tx_.receiver_count() == 0) {
    return {};
  }
  // The applause count is a running total: a phone that is behind needs only the newest.
  const Delivery delivery = std::holds_alternative<server_to_singer::ApplauseCount>(message)
                                ? Delivery::Latest
                                : Delivery::Each;
  return singer_tx_.send_deferring_wakeups(
      std::make_shared<const std::string>(write_server_to_singer_message(message)), receivers,
      delivery);
}

void ServerState::send_to_host(ServerToHostMessage message) {
  // No lock is held here, so the wakeups run at once.
  auto wakeups = publish_to_host(message);
  detail::run_all(wakeups);
}

void ServerState::broadcast_to_singers(ServerToSingerMessage message) {
  auto wakeups = publish_to_singers(message);
  detail::run_all(wakeups);
}

void ServerState::connect_singer(std::string name) {
  {
    std::unique_lock lock(singers_mutex_);
    // A second connection under the same name replaces the entry and resets its paused flag; the
    // one entry is erased when either connection leaves.
    singers_.insert_or_assign(name, ConnectedSinger{name, false});
  }
  send_to_host(server_to_host::SingerConnected{std::move(name)});
}

void ServerState::disconnect_singer(const std::string& name) {
  {
    std::unique_lock lock(singers_mutex_);
    singers_.erase(name);
  }
  send_to_host(server_to_host::SingerDisconnected{name});
}

void ServerState::set_singer_paused(const std::string& name, bool paused) {
  {
    std::unique_lock lock(singers_mutex_);
    // For an unknown name the map is left unchanged, but the host is still told.
    if (auto it = singers_.find(name); it != singers_.end()) {
      it->second.paused = paused;
    }
  }
  if (paused) {
    send_to_host(server_to_host::SingerPaused{name});
  } else {
    send_to_host(server_to_host::SingerUnpaused{name});
  }
}

std::uint32_t ServerState::add_applause() {
  // Both messages go on the channels under the lock, so the counts are published in counting
  // order and no phone sees its count go back; the receivers are woken after it.
  BroadcastChannel<SharedText>::Wakeups hosts;
  BroadcastChannel<SharedText>::Wakeups singers;
  std::uint32_t count = 0;
  {
    std::lock_guard lock(applause_mutex_);
    applause_ += 1; // unsigned: wraps to 0 after the maximum
    count = applause_;
    hosts = publish_to_host(server_to_host::ApplauseReceived{});
    singers = publish_to_singers(server_to_singer::ApplauseCount{count});
  }
  // The wakeups run after the lock is released, so woken receivers never wait on the applause
  // mutex.
  detail::run_all(hosts);
  detail::run_all(singers);
  return count;
}

std::size_t ServerState::singer_count() const {
  std::shared_lock lock(singers_mutex_);
  return singers_.size();
}

std::optional<ConnectedSinger> ServerState::find_singer(const std::string& name) const {
  std::shared_lock lock(singers_mutex_);
  if (auto it = singers_.find(name); it != singers_.end()) {
    return it->second;
  }
  return std::nullopt;
}

bool ServerState::host_token_matches(std::string_view candidate) const {
  // The comparison is left wholly to support::token_matches.
  return support::token_matches(host_token_, candidate);
}

std::string ServerState::new_request_id() {
  // Connections on several threads ask for ids, so this mutex serializes their use of the random
  // source.
  std::lock_guard lock(random_mutex_);
  return support::Uuid::new_v4(random_).to_string();
}

} // namespace corvella::relay
