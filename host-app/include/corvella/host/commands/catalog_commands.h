// The catalog commands: paged search, song count, the versions of a song and the choice of its
// default, and the manufacturer preference list. Each locks `DbState` for its whole run, works
// on the shared connection (opened on first use, see catalog_connection.h) and answers the
// catalog's own error text unchanged, or the connection's text when it cannot be opened.
// Main thread; nothing outside the catalog is touched.
#pragma once

#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/search.h"
#include "corvella/catalog/song.h"
#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::host::commands {

// The paging bounds applied to every search: pages count from 1 and hold 1 to 500 songs.
inline constexpr std::int64_t kMinSearchPage = 1;
inline constexpr std::int64_t kMinSearchPageSize = 1;
inline constexpr std::int64_t kMaxSearchPageSize = 500;

// One page of the search for `query` (blank: every song by artist and title). A page below 1
// reads as 1 and the page size is clamped to 1..500, so paging by `has_more` always ends; the
// answer carries the clamped values.
[[nodiscard]] std::expected<catalog::SearchResult, std::string>
search_songs_cmd(Guarded<DbState>& db, std::string_view query, std::int64_t page,
                 std::int64_t page_size);

[[nodiscard]] std::expected<std::int64_t, std::string> get_song_count_cmd(Guarded<DbState>& db);

// The group's songs, default first, then by id; [] for a group no song carries.
[[nodiscard]] std::expected<std::vector<catalog::Song>, std::string>
get_song_versions_cmd(Guarded<DbState>& db, std::int64_t version_group_id);

[[nodiscard]] std::expected<void, std::string> set_version_default_cmd(Guarded<DbState>& db,
                                                                       std::int64_t song_id);

[[nodiscard]] std::expected<std::vector<catalog::ManufacturerPref>, std::string>
get_manufacturer_prefs_cmd(Guarded<DbState>& db);

// Replaces the list with the (code, order) pairs exactly as given, then regroups defaults.
[[nodiscard]] std::expected<void, std::string>
set_manufacturer_prefs_cmd(Guarded<DbState>& db,
                           std::span<const std::pair<std::string, std::int64_t>> prefs);

} // namespace corvella::host::commands
