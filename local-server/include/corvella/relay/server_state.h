// The relay's one state object: the singers connected by name, the applause count, the two
// broadcast channels (toward the hosts and toward the singers, 256 messages each) and the host
// token that "/host" requires.
//
// Each message is written to its JSON text once, when it is published; every receiver shares that
// text. The channels' high-water mark (`kHighWaterMark`) is where the connections that publish
// stop reading their peers until the slowest reader has caught up (see broadcast_channel.h); the
// connections ask for room before every message they publish, their own joins and leaves
// included, but a phone's applause taps wait as a count while the phone is read on. A host's messages to the singers ask for room ahead of the phones' own, so the host's
// announcements do not queue behind the crowd's applause (which still gets one room in every few
// while it waits, however fast the host sends), and each applause count goes out as the
// latest state (`Delivery::Latest`): a phone that is behind gets only the newest count. A phone
// that stops reading is left behind; a host never is, so a host that reads is never cut for
// falling behind, however many phones join or leave at once.
//
// Held through a shared owner by the host application and by every connection task. All
// operations may be called from any thread. Each lock is held only for the map or counter update
// and is released before anything is published, except the applause lock, which also covers
// putting the two messages of each applause on the channels, so that the counts are published in
// counting order; the receivers are woken after it is released. No lock is ever held across an
// await, and publishing never waits. Invariant: `singers` holds at most one
// entry per name.
#pragma once

#include "corvella/relay/broadcast_channel.h"
#include "corvella/relay/protocol/server_to_host_message.h"
#include "corvella/relay/protocol/server_to_singer_message.h"
#include "corvella/support/random.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvella::relay {

inline constexpr std::size_t kChannelCapacity = 256;
inline constexpr std::size_t kHighWaterMark = 64;

// The JSON text of one published message, shared by every receiver. Never null.
using SharedText = std::shared_ptr<const std::string>;

// One entry of the singer registry.
struct ConnectedSinger {
  std::string name;
  bool paused = false;
};

class ServerState {
public:
  // A new state: no singers, applause 0, both channels without subscribers, a fresh 128-bit
  // host token from `random`. `random` is borrowed for the state's whole life (request ids).
  // `applause_start` sets the initial count (tests of the wrap use it).
  [[nodiscard]] static std::shared_ptr<ServerState>
  create(support::RandomSource& random = support::SystemRandom::instance(),
         std::uint32_t applause_start = 0);

  ServerState(const ServerState&) = delete;
  ServerState& operator=(const ServerState&) = delete;

  // Writes the message's text and publishes it to every connected host / singer; discarded
  // (and not written) when nobody is subscribed.
  void send_to_host(ServerToHostMessage message);
  void broadcast_to_singers(ServerToSingerMessage message);

  // Registers `name` (replacing an entry of that name), then tells the hosts.
  void connect_singer(std::string name);
  // Removes `name` if present, then tells the hosts in any case.
  void disconnect_singer(const std::string& name);
  // Sets the pause flag of `name` if present, then tells the hosts in any case.
  void set_singer_paused(const std::string& name, bool paused);
  // Counts one applause (wrapping after the u32 maximum), tells the hosts, then sends the new
  // count to the singers. Returns the new count.
  std::uint32_t add_applause();
  // The number of distinct registered names, paused ones included.
  [[nodiscard]] std::size_t singer_count() const;
  // A copy of the entry of `name`, if registered.
  [[nodiscard]] std::optional<ConnectedSinger> find_singer(const std::string& name) const;

  [[nodiscard]] BroadcastReceiver<SharedText> subscribe_singers() { return singer_tx_.subscribe(); }
  [[nodiscard]] BroadcastReceiver<SharedText> subscribe_hosts() { return host_tx_.subscribe(); }

  // The channels themselves, for the connections' flow control.
  [[nodiscard]] BroadcastChannel<SharedText>& singer_channel() { return singer_tx_; }
  [[nodiscard]] BroadcastChannel<SharedText>& host_channel() { return host_tx_; }

  // The token a host gives as "token=" in the "/host" query: 32 lower-case hex digits.
  [[nodiscard]] const std::string& host_token() const { return host_token_; }
  // Whether `candidate` equals the host token; takes the same time wherever they differ.
  [[nodiscard]] bool host_token_matches(std::string_view candidate) const;

  // A fresh random version-4 UUID as 36-character hyphenated lower-case text.
  [[nodiscard]] std::string new_request_id();

private:
  ServerState(support::RandomSource& random, std::uint32_t applause_start);

  // Puts the message's text on its channel (unless nobody is subscribed) and hands back the
  // receivers' wakers.
  [[nodiscard]] BroadcastChannel<SharedText>::Wakeups publish_to_host(const ServerToHostMessage& m);
  [[nodiscard]] BroadcastChannel<SharedText>::Wakeups
  publish_to_singers(const ServerToSingerMessage& m);

  mutable std::shared_mutex singers_mutex_;
  std::unordered_map<std::string, ConnectedSinger> singers_; // guarded by singers_mutex_

  std::mutex applause_mutex_;
  std::uint32_t applause_; // guarded by applause_mutex_

  // Created singers first, then hosts.
  BroadcastChannel<SharedText> singer_tx_{kChannelCapacity, kHighWaterMark,
                                          StalledReaders::LeftBehind};
  BroadcastChannel<SharedText> host_tx_{kChannelCapacity, kHighWaterMark,
                                        StalledReaders::WaitedFor};

  std::mutex random_mutex_;
  support::RandomSource& random_; // guarded by random_mutex_

  std::string host_token_;
};

} // namespace corvella::relay
