/*
 * Exposes catalog queries and updates as host commands that all run on one shared catalog
 * connection. Each command passes its catalog call to on_shared_connection. That helper takes the
 * DbState lock, fetches the connection with get_conn, runs the call and turns either kind of
 * failure into a plain error string. The lock guard lives until the helper returns, so it is held
 * for the whole catalog call and not only while the connection is fetched. Search is the only
 * command that adjusts its arguments before the query runs.
 */
#include "corvella/host/commands/catalog_commands.h"

#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/version_groups.h"
#include "corvella/host/library/catalog_connection.h"

#include <algorithm>
#include <type_traits>

namespace corvella::host::commands {

namespace {

// Runs `operation` on the shared connection under the `DbState` lock; the catalog's error
// becomes its text.
template <class F> auto on_shared_connection(Guarded<DbState>& db, F operation) {
  using Result = std::invoke_result_t<F, catalog::Connection&>;
  using Value = typename Result::value_type;
  using Answer = std::expected<Value, std::string>;
  auto locked = db.lock();
  auto conn = get_conn(*locked);
  if (!conn) {
    // A missing connection is reported with get_conn's own text, and `operation` is never called.
    return Answer(std::unexpected(std::move(conn.error())));
  }
  Result result = operation(conn->get());
  if (!result) {
    // Only the catalog error's message text survives; any other detail it carries is dropped.
    return Answer(std::unexpected(result.error().message()));
  }
  // Operations that return expected<void> give an empty success, since there is no value to move
  // out.
  if constexpr (std::is_void_v<Value>) {
    return Answer();
  } else {
    return Answer(std::move(*result));
  }
}

} // namespace

std::expected<catalog::SearchResult, std::string> search_songs_cmd(Guarded<DbState>& db,
                                                                   std::string_view query,
                                                                   std::int64_t page,
                                                                   std::int64_t page_size) {
  // A page below kMinSearchPage is raised to it, and the size is held within
  // kMinSearchPageSize..kMaxSearchPageSize, so a zero or huge page size from the caller never
  // reaches the query.
  const std::int64_t clamped_page = std::max(page, kMinSearchPage);
  const std::int64_t clamped_size = std::clamp(page_size, kMinSearchPageSize, kMaxSearchPageSize);
  return on_shared_connection(db, [&](catalog::Connection& conn) {
    return catalog::search(conn, query, clamped_page, clamped_size);
  });
}

std::expected<std::int64_t, std::string> get_song_count_cmd(Guarded<DbState>& db) {
  // The catalog function is passed as it is, and its result type fixes this command's value type
  // through invoke_result_t.
  return on_shared_connection(db, catalog::get_song_count);
}

std::expected<std::vector<catalog::Song>, std::string>
get_song_versions_cmd(Guarded<DbState>& db, std::int64_t version_group_id) {
  return on_shared_connection(db, [&](catalog::Connection& conn) {
    return catalog::get_song_versions(conn, version_group_id);
  });
}

std::expected<void, std::string> set_version_default_cmd(Guarded<DbState>& db,
                                                         std::int64_t song_id) {
  return on_shared_connection(
      db, [&](catalog::Connection& conn) { return catalog::set_version_default(conn, song_id); });
}

std::expected<std::vector<catalog::ManufacturerPref>, std::string>
get_manufacturer_prefs_cmd(Guarded<DbState>& db) {
  return on_shared_connection(db, catalog::get_manufacturer_prefs);
}

std::expected<void, std::string>
set_manufacturer_prefs_cmd(Guarded<DbState>& db,
                           std::span<const std::pair<std::string, std::int64_t>> prefs) {
  return on_shared_connection(
      db, [&](catalog::Connection& conn) { return catalog::set_manufacturer_prefs(conn, prefs); });
}

} // namespace corvella::host::commands
