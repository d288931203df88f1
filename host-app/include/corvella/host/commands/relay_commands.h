// The relay commands: run the show's relay on this machine or join a remote relay, and look at
// what runs. All run on the main thread holding the `LocalServerState` lock; starting, counting
// and stopping block on the relay runtime (whose tasks never take that lock and only post
// events). One relay client at a time: every command that replaces or clears the client closes
// its connection.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/local_server_state.h"
#include "corvella/support/json_codec.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace corvella::host {

struct ServerInfo {
  std::string addr;    // the bound address, "ip:port"
  std::uint16_t port = 0;
  std::string qr_data; // the singer URL phones open
  bool connected = false;
  friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

namespace commands {

[[nodiscard]] std::expected<ServerInfo, std::string>
start_local_server(Guarded<LocalServerState>& local_server, Guarded<DbState>& db, AppHandle app,
                   std::uint16_t port);
void stop_local_server(Guarded<LocalServerState>& local_server);
[[nodiscard]] std::optional<ServerInfo> get_server_info(Guarded<LocalServerState>& local_server);
[[nodiscard]] std::expected<std::uint64_t, std::string>
get_connected_singers(Guarded<LocalServerState>& local_server);
[[nodiscard]] std::expected<void, std::string>
connect_cloud_server(Guarded<LocalServerState>& local_server, Guarded<DbState>& db, AppHandle app,
                     const std::string& base_url, const std::string& token);
void disconnect_cloud_server(Guarded<LocalServerState>& local_server);

// The address phones reach for a relay bound at `addr`: for every interface, the machine's
// first non-loopback IPv4 address (127.0.0.1 when it has none); otherwise `addr` itself.
[[nodiscard]] std::string reachable_address(const std::string& addr);

} // namespace commands
} // namespace corvella::host

template <> struct corvella::support::json::Record<corvella::host::ServerInfo> {
  static constexpr std::string_view name = "ServerInfo";
  static constexpr auto fields =
      std::make_tuple(field("addr", &corvella::host::ServerInfo::addr),
                      field("port", &corvella::host::ServerInfo::port),
                      field("qr_data", &corvella::host::ServerInfo::qr_data),
                      field("connected", &corvella::host::ServerInfo::connected));
};
