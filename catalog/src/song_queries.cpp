/*
 * Reads and updates song rows through statements borrowed by their SQL text from the connection's
 * kept statements. Each function borrows, binds, then steps or runs, and hands any error from
 * borrowing, binding or stepping straight back to its caller. The listing queries share the column
 * list of song_rows.h and go through list_songs, which reserves room for the expected row count
 * before reading.
 */
#include "corvella/catalog/song_queries.h"

#include "corvella/catalog/statement.h"
#include "kept_statement.h"
#include "song_rows.h"

#include <cstddef>
#include <string>

namespace corvella::catalog {

namespace {

// Runs the kept statement for `sql` with `args` bound and reads every row that reads as a song,
// with room for `expected` of them made first.
template <class... Args>
std::expected<std::vector<Song>, CatalogError>
list_songs(Connection& db, const std::string& sql, std::size_t expected, const Args&... args) {
  auto st = KeptStatement::borrow(db, sql);
  if (!st) {
    return std::unexpected(st.error());
  }
  if (auto bound = (*st)->bind_all(args...); !bound) {
    return std::unexpected(bound.error());
  }
  return collect_rows<Song>(**st, read_song_into, expected);
}

} // namespace

std::expected<std::optional<Song>, CatalogError> get_song_by_id(Connection& db, std::int64_t id) {
  // Built once, on the first call, so every call borrows by the same text; kSongColumns ends in a
  // newline, so "FROM" starts a fresh line.
  static const std::string text = std::string(sql::kSongColumns) + "FROM songs WHERE id = ?";
  auto st = KeptStatement::borrow(db, text);
  if (!st) {
    return std::unexpected(st.error());
  }
  if (auto bound = (*st)->bind(1, id); !bound) {
    return std::unexpected(bound.error());
  }
  // Steps until a row reads as a Song and returns it; rows that fail to read are skipped, and when
  // no row is left the result is an empty optional rather than an error.
  while (true) {
    auto has_row = (*st)->step();
    if (!has_row) {
      return std::unexpected(has_row.error());
    }
    if (!*has_row) {
      return std::optional<Song>{};
    }
    if (auto song = read_song(**st)) {
      return song;
    }
  }
}

std::expected<std::int64_t, CatalogError> get_song_count(Connection& db) {
  auto st = KeptStatement::borrow(db, "SELECT COUNT(*) FROM songs");
  if (!st) {
    return std::unexpected(st.error());
  }
  // COUNT(*) with no GROUP BY yields exactly one integer row, so query_int64's first step always
  // has a value to read.
  return query_int64(**st);
}

std::expected<std::vector<Song>, CatalogError> get_song_versions(Connection& db,
                                                                 std::int64_t version_group_id) {
  static const std::string text = std::string(sql::kSongColumns) +
                                  "FROM songs WHERE version_group_id = ?\n"
                                  "ORDER BY is_default_version DESC, id";
  // No room is reserved ahead because the size of a group is not known; the default version sorts
  // first (1 before 0 under DESC), then the rest by id.
  return list_songs(db, text, 0, version_group_id);
}

std::expected<void, CatalogError> increment_play_count(Connection& db, std::int64_t id) {
  auto st = KeptStatement::borrow(db, "UPDATE songs SET play_count = play_count + 1 WHERE id = ?");
  if (!st) {
    return std::unexpected(st.error());
  }
  return (*st)->run_with(id);
}

std::expected<std::vector<Song>, CatalogError>
get_all_songs_paginated(Connection& db, std::int64_t limit, std::int64_t offset) {
  static const std::string text = std::string(sql::kSongColumns) + "FROM songs\n"
                                                                   "ORDER BY artist, title\n"
                                                                   "LIMIT ? OFFSET ?";
  // page_room caps the reservation, not the query: a limit of 1000 reserves 128 and a limit of -1
  // reserves none, while SQLite reads the negative LIMIT as no limit.
  return list_songs(db, text, page_room(limit), limit, offset);
}

} // namespace corvella::catalog
