/*
 * Appends the relay rows for the local server and a cloud connection; all of them answer inline
 * against the shared local-server state. stop_local_server and disconnect_cloud_server return
 * nothing, so their rows answer an empty success every time.
 */
#include "command_rows.h"
#include "corvella/host/commands/relay_commands.h"

#include <cstdint>
#include <expected>
#include <string>

namespace corvella::host {

void add_relay_commands_rows(CommandTable& t) {
  // port is read with the U16 argument kind and passed on with the database and app handle.
  t.push_back(sync_command<arg::U16>("start_local_server", {"port"}, [](Ctx c, std::uint16_t port) {
    return commands::start_local_server(c.state.local_server, c.state.db, c.app, port);
  }));
  t.push_back(sync_command("stop_local_server", {}, [](Ctx c) {
    commands::stop_local_server(c.state.local_server);
    return std::expected<void, std::string>{};
  }));
  t.push_back(sync_command("get_server_info", {},
                           [](Ctx c) { return commands::get_server_info(c.state.local_server); }));
  t.push_back(sync_command("get_connected_singers", {}, [](Ctx c) {
    return commands::get_connected_singers(c.state.local_server);
  }));
  t.push_back(sync_command<arg::Text, arg::Text>(
      "connect_cloud_server", {"baseUrl", "token"},
      [](Ctx c, const std::string& base_url, const std::string& token) {
        // Connecting to a cloud server works on the same local-server state as the local rows,
        // together with the database, the app handle, the URL and the token.
        return commands::connect_cloud_server(c.state.local_server, c.state.db, c.app, base_url,
                                              token);
      }));
  t.push_back(sync_command("disconnect_cloud_server", {}, [](Ctx c) {
    commands::disconnect_cloud_server(c.state.local_server);
    return std::expected<void, std::string>{};
  }));
}

} // namespace corvella::host
