/*
 * Controls the relay server and the host's own client of it, all through one locked
 * LocalServerState. A shared runtime is created on first need and then reused. Starting a local
 * server binds it on that runtime, replaces any host client with one connected locally using the
 * server's host token, and records the bound address. Connecting to a cloud server only replaces
 * the host client. Stopping drops the client, then the server, then the runtime, and clears the
 * address. The info queries read the recorded address and the client's connection state.
 */
#include "corvella/host/commands/relay_commands.h"

#include "corvella/host/relay_client/host_client.h"
#include "corvella/relay/runtime.h"
#include "corvella/relay/server.h"
#include "corvella/relay/server_state.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/asio/ip/tcp.hpp>
#include <charconv>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <system_error>
#include <thread>

namespace corvella::host::commands {

namespace {

// Makes the runtime on first use; later calls reuse it. Fails when no thread can be started.
std::expected<void, std::string> ensure_runtime(LocalServerState& local_server) {
  if (!local_server.runtime) {
    try {
      // At least two threads are used, even where hardware_concurrency reports 0 or 1.
      local_server.runtime = std::make_unique<relay::Runtime>(
          std::max<std::size_t>(2, std::thread::hardware_concurrency()));
    } catch (const std::system_error& error) {
      // On failure the runtime stays null, so a later call tries again.
      return std::unexpected(std::string(error.what()));
    }
  }
  return {};
}

std::filesystem::path copy_db_path(Guarded<DbState>& db) {
  return db.lock()->db_path;
}

std::uint16_t port_of(const std::string& addr) {
  const auto colon = addr.rfind(':');
  if (colon == std::string::npos) {
    return 0;
  }
  unsigned port = 0;
  const char* first = addr.data() + colon + 1;
  const char* last = addr.data() + addr.size();
  auto [end, error] = std::from_chars(first, last, port);
  // Anything after the colon that is not wholly a number in 0..65535 gives 0; for example "h:",
  // "h:8a" and "h:70000" all give 0.
  return error == std::errc{} && end == last && first != last && port <= 0xFFFF
             ? static_cast<std::uint16_t>(port)
             : 0;
}

std::string first_lan_ipv4() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return "127.0.0.1";
  }
  std::string found = "127.0.0.1";
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
      found = text;
      break;
    }
  }
  // This is also reached after the break, so the list is freed on every path once getifaddrs has
  // succeeded.
  freeifaddrs(list);
  return found;
}

ServerInfo info_for(const std::string& addr, bool connected) {
  // The singer URL uses the reachable address, while the address and port are reported as bound.
  return ServerInfo{addr, port_of(addr), fmt::format("ws://{}/singer", reachable_address(addr)),
                    connected};
}

} // namespace

std::string reachable_address(const std::string& addr) {
  if (addr.starts_with("0.0.0.0:")) {
    return fmt::format("{}:{}", first_lan_ipv4(), port_of(addr));
  }
  return addr;
}

std::expected<ServerInfo, std::string> start_local_server(Guarded<LocalServerState>& local_server,
                                                          Guarded<DbState>& db, AppHandle app,
                                                          std::uint16_t port) {
  // The state stays locked for the whole start, including the blocking bind.
  auto state = local_server.lock();
  if (auto made = ensure_runtime(*state); !made) {
    return std::unexpected(made.error());
  }
  auto server = relay::ServerState::create();
  auto bound = state->runtime->block_on(relay::run_server(server, port));
  // A failed bind returns before anything is replaced, so the previous server, client and address
  // stay as they were.
  if (!bound) {
    return std::unexpected(bound.error().message());
  }
  const std::string addr = fmt::format("{}:{}", bound->address().to_string(), bound->port());
  state->host_client.reset(); // destroying the client closes its connection
  auto client = std::make_unique<HostClient>();
  // The old client is already destroyed, so only one host client exists at a time.
  client->connect_local(*state->runtime, app, copy_db_path(db), bound->port(),
                        server->host_token());
  state->host_client = std::move(client);
  state->server = std::move(server);
  state->addr = addr;
  // The start does not fail on the client's connection; the info just carries is_connected as it
  // stands now.
  return info_for(addr, state->host_client->is_connected());
}

void stop_local_server(Guarded<LocalServerState>& local_server) {
  auto state = local_server.lock();
  // The client goes first, then the server, then the runtime that runs them.
  state->host_client.reset();
  state->server.reset();
  state->runtime.reset(); // joins the runtime's threads: every relay task ends here
  state->addr.reset();
}

std::optional<ServerInfo> get_server_info(Guarded<LocalServerState>& local_server) {
  auto state = local_server.lock();
  // There is no address after a stop or when only a cloud connection was made, since only
  // start_local_server records one.
  if (!state->addr) {
    return std::nullopt;
  }
  return info_for(*state->addr, state->host_client && state->host_client->is_connected());
}

std::expected<std::uint64_t, std::string>
get_connected_singers(Guarded<LocalServerState>& local_server) {
  auto state = local_server.lock();
  if (!state->server) {
    // With no server there are no singers, and that counts as success.
    return 0;
  }
  if (!state->runtime) {
    return std::unexpected(std::string("Server not running"));
  }
  // The shared_ptr copy moves into the coroutine, so the server state stays alive while it runs on
  // the runtime.
  auto server = state->server;
  return state->runtime->block_on(
      [](std::shared_ptr<relay::ServerState> s) -> boost::asio::awaitable<std::uint64_t> {
        co_return s->singer_count();
      }(std::move(server)));
}

std::expected<void, std::string> connect_cloud_server(Guarded<LocalServerState>& local_server,
                                                      Guarded<DbState>& db, AppHandle app,
                                                      const std::string& base_url,
                                                      const std::string& token) {
  auto state = local_server.lock();
  if (auto made = ensure_runtime(*state); !made) {
    return made;
  }
  state->host_client.reset(); // destroying the client closes its connection
  auto client = std::make_unique<HostClient>();
  // Unlike the local start, no server or address is recorded, so get_server_info still reports
  // nothing.
  client->connect_cloud(*state->runtime, app, copy_db_path(db), base_url, token);
  state->host_client = std::move(client);
  return {};
}

void disconnect_cloud_server(Guarded<LocalServerState>& local_server) {
  // This also drops a locally connected client, since both kinds share host_client; the local
  // server keeps running.
  local_server.lock()->host_client.reset();
}

} // namespace corvella::host::commands
