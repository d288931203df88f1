// Paged catalog search: full-text (FTS5) for a query, or every song by artist and title when the
// query is blank (nothing left after trimming white space).
//
// A query that is not blank goes to FTS5 exactly as passed, so FTS5 query syntax applies; a
// query that FTS5 refuses shows up as the count's Database error in `search`. The query text is
// always bound, never written into the SQL. Each call borrows the caller's initialised
// connection; the statements are prepared at their first use on it and kept by it (see
// `Connection::cached`), and every call, even one that fails, leaves them reset with nothing
// bound.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <cstdint>
#include <expected>
#include <string_view>
#include <tuple>
#include <vector>

namespace corvella::catalog {

// One page of results.
struct SearchResult {
  std::vector<Song> songs;      // the page, in result order
  std::int64_t total_count = 0; // matching songs (all songs for a blank query)
  std::int64_t page = 0;        // as requested
  std::int64_t page_size = 0;   // as requested
  bool has_more = false;        // whether songs follow this page

  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// True when nothing but white space is in `query`.
[[nodiscard]] bool is_blank_query(std::string_view query);

// Page `page` (counted from 1) of `page_size` songs, with the total and whether more follow.
// The offset (page - 1) * page_size wraps on overflow; no bound is checked.
[[nodiscard]] std::expected<SearchResult, CatalogError>
search(Connection& db, std::string_view query, std::int64_t page, std::int64_t page_size);

// The matching songs best-ranked first (blank: by artist, then title), from `offset` on, at most
// `limit` of them. A query FTS5 refuses gives an empty list.
[[nodiscard]] std::expected<std::vector<Song>, CatalogError>
search_songs(Connection& db, std::string_view query, std::int64_t limit, std::int64_t offset);

// The first ten songs of `search`.
[[nodiscard]] std::expected<std::vector<Song>, CatalogError> quick_search(Connection& db,
                                                                          std::string_view query);

// `search` with the blank query.
[[nodiscard]] std::expected<SearchResult, CatalogError> browse(Connection& db, std::int64_t page,
                                                               std::int64_t page_size);

} // namespace corvella::catalog

template <> struct corvella::support::json::Record<corvella::catalog::SearchResult> {
  using SearchResult = corvella::catalog::SearchResult;
  static constexpr std::string_view name = "SearchResult";
  static constexpr auto fields = std::make_tuple(
      field("songs", &SearchResult::songs), field("total_count", &SearchResult::total_count),
      field("page", &SearchResult::page), field("page_size", &SearchResult::page_size),
      field("has_more", &SearchResult::has_more));
};
