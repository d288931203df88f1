// What the host does with each message the relay forwards: singers' actions become interface
// events; a library browse is answered from the catalog, on a connection of its own, with a
// library reply queued on the connection's session (refused there, as every message is, when it is
// larger than the relay takes). Runs on the reader's thread and blocks it while the catalog is
// searched.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/relay/protocol/host_message.h"
#include "corvella/relay/protocol/server_to_host_message.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace corvella::host {

struct ServerMessageContext {
  AppHandle app;
  const std::filesystem::path& db_path;
  const std::function<void(relay::HostMessage)>& reply; // queues a reply to the relay
};

// Browse paging as the host reads it from phones: page at least 1, page size 1 to 100.
inline constexpr std::int64_t kMaxBrowsePageSize = 100;

void handle_server_message(const ServerMessageContext& context, relay::ServerToHostMessage message);

} // namespace corvella::host
