/*
 * Turns each message the relay server forwards to the host into either an event emitted to the
 * app's windows or a reply sent back through the context. handle_server_message visits the
 * variant: eight kinds become named events with JSON payloads, and the remaining kind, library
 * browsing, goes to library_reply, which looks the page up in the catalog. A browse reply always
 * carries the request id and the clamped page. When the catalog cannot be opened, set up or
 * searched, the reply still goes out, with no songs and its count fields at their defaults.
 */
#include "corvella/host/relay_client/server_messages.h"

#include "corvella/catalog/schema.h"
#include "corvella/catalog/search.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/support/json_codec.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <type_traits>

namespace corvella::host {

namespace {

namespace s2h = relay::server_to_host;
using support::json::to_json;

// The "singer-request" payload, its keys in name order.
std::string singer_request_payload(const s2h::NewRequest& m) {
  // Doubled braces are literal braces for fmt; counts and the song id go in as bare numbers, while
  // names pass through to_json so they arrive quoted and escaped.
  return fmt::format(R"({{"singer_count":{},"singer_name":{},"singer_names":{},"song_id":{}}})",
                     m.singer_count, to_json(m.singer_name), to_json(m.singer_names), m.song_id);
}

// Paging as phones ask for it, clamped: page at least 1, page size 1 to the maximum.
std::int64_t clamped_page(const s2h::BrowseLibraryForwarded& m) {
  // A page of 0 or -3 becomes 1, so the search never asks for a page before the first.
  return std::max<std::int64_t>(m.page, 1);
}
std::int64_t clamped_page_size(const s2h::BrowseLibraryForwarded& m) {
  // A page size of 0 becomes 1, and anything above kMaxBrowsePageSize becomes that maximum.
  return std::clamp<std::int64_t>(m.page_size, 1, kMaxBrowsePageSize);
}

// The catalog's page for a browse; nothing when the catalog cannot answer.
std::optional<catalog::SearchResult> look_up(const std::filesystem::path& db_path,
                                             const s2h::BrowseLibraryForwarded& m) {
  // A fresh connection is opened from the path for every browse.
  auto db = open_catalog_connection(db_path);
  if (!db) {
    std::cerr << fmt::format("Host client failed to open catalog DB: {}\n", db.error());
    return std::nullopt;
  }
  // The schema set-up runs before each search; its failure returns nothing without a log line,
  // unlike the open failure above.
  if (!catalog::init_database(*db)) {
    return std::nullopt;
  }
  auto result = catalog::search(*db, m.query, clamped_page(m), clamped_page_size(m));
  if (!result) {
    return std::nullopt;
  }
  return std::move(*result);
}

// The reply is built whether or not the lookup succeeds, so the phone always gets an answer for
// its request id.
relay::HostMessage library_reply(const std::filesystem::path& db_path,
                                 const s2h::BrowseLibraryForwarded& m) {
  relay::host_message::LibraryResults reply;
  reply.request_id = m.request_id;
  reply.page = clamped_page(m);
  if (auto result = look_up(db_path, m)) {
    for (auto& song : result->songs) {
      // The search result is a local value owned here, so artist and title are moved out rather
      // than copied.
      reply.songs.push_back({song.id, std::move(song.artist), std::move(song.title)});
    }
    reply.total_count = result->total_count;
    reply.has_more = result->has_more;
  }
  return reply;
}

} // namespace

void handle_server_message(const ServerMessageContext& context,
                           relay::ServerToHostMessage message) {
  const AppHandle& app = context.app;
  std::visit(
      [&](auto& m) {
        using M = std::remove_cvref_t<decltype(m)>;
        if constexpr (std::is_same_v<M, s2h::NewRequest>) {
          app.emit("singer-request", singer_request_payload(m));
        } else if constexpr (std::is_same_v<M, s2h::RequestCancelled>) {
          app.emit("singer-cancelled", to_json(m.request_id));
        } else if constexpr (std::is_same_v<M, s2h::SingerConnected>) {
          app.emit("singer-connected", to_json(m.name));
        } else if constexpr (std::is_same_v<M, s2h::SingerDisconnected>) {
          app.emit("singer-disconnected", to_json(m.name));
        } else if constexpr (std::is_same_v<M, s2h::SingerPaused>) {
          app.emit("singer-paused", to_json(m.name));
        } else if constexpr (std::is_same_v<M, s2h::SingerUnpaused>) {
          app.emit("singer-unpaused", to_json(m.name));
        } else if constexpr (std::is_same_v<M, s2h::ApplauseReceived>) {
          // Applause carries no fields, so its payload is the JSON literal null.
          app.emit("applause-received", "null");
        } else if constexpr (std::is_same_v<M, s2h::SingerDeparted>) {
          app.emit("singer-departed", to_json(m.name));
        } else {
          // Any new alternative added to the message variant fails to compile here instead of
          // falling into the browse branch.
          static_assert(std::is_same_v<M, s2h::BrowseLibraryForwarded>);
          // Browsing is the one kind answered to the relay instead of being emitted to the
          // windows.
          context.reply(library_reply(context.db_path, m));
        }
      },
      message);
}

} // namespace corvella::host
