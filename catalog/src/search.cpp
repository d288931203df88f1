/*
 * Full-text search over songs through songs_fts, one page at a time. An empty query, or one made
 * only of white space, lists all songs and counts the whole table. Any other query goes to the
 * MATCH statement for the page and to a COUNT for the total. search turns a page number counted
 * from one into an offset and sets has_more from that offset, the rows shown and the total.
 * quick_search and browse call search with fixed arguments.
 */
#include "corvella/catalog/search.h"

#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/statement.h"
#include "kept_statement.h"
#include "song_rows.h"

#include <cstddef>
#include <string>

namespace corvella::catalog {

namespace {

// Sorts by FTS5's rank in ascending order, so the best matches come first.
constexpr const char* kMatchPage =
    "SELECT s.id, s.artist, s.title, s.manufacturer_code, s.disk_number,\n"
    "       s.track_number, s.filename, s.filepath, s.format, s.cdg_path,\n"
    "       s.version_group_id, s.is_default_version, s.play_count, s.date_added\n"
    "FROM songs_fts f\n"
    "JOIN songs s ON s.id = f.rowid\n"
    "WHERE songs_fts MATCH ?\n"
    "ORDER BY rank\n"
    "LIMIT ? OFFSET ?";

// Counts every match, not only one page, for total_count.
constexpr const char* kMatchCount = "SELECT COUNT(*) FROM songs_fts WHERE songs_fts MATCH ?";

// Unicode White_Space code points.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point at `text[i]` (well-formed UTF-8 of up to three bytes is enough for
// every white space character) and advances `i`; nothing for any other sequence.
std::optional<char32_t> next_white_space_candidate(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // A byte below 0x80 is its own code point, for example 0x20, the space.
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // Two-byte form, for example C2 85: (0x02 << 6) | 0x05 gives 0x85. The size check keeps the
  // continuation byte inside the text.
  if ((lead & 0xE0) == 0xC0 && i + 1 < text.size() && (byte(i + 1) & 0xC0) == 0x80) {
    const char32_t c = ((lead & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
    i += 2;
    return c;
  }
  // Three-byte form, for example E3 80 80: (0x03 << 12) | 0 | 0 gives 0x3000.
  if ((lead & 0xF0) == 0xE0 && i + 2 < text.size() && (byte(i + 1) & 0xC0) == 0x80 &&
      (byte(i + 2) & 0xC0) == 0x80) {
    const char32_t c =
        ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    i += 3;
    return c;
  }
  // Four-byte leads, stray continuation bytes and cut-off sequences give nothing and leave `i`
  // unmoved.
  return std::nullopt;
}

std::expected<std::int64_t, CatalogError> count_matches(Connection& db, std::string_view query) {
  auto st = KeptStatement::borrow(db, kMatchCount);
  if (!st) {
    return std::unexpected(st.error());
  }
  if (auto bound = (*st)->bind(1, query); !bound) {
    return std::unexpected(bound.error());
  }
  return query_int64(**st);
}

// Two's-complement wrapping arithmetic on signed 64-bit values, done in unsigned 64-bit.
std::int64_t wrapping_mul(std::int64_t a, std::int64_t b) {
  // Unsigned arithmetic wraps where signed overflow would be undefined, for example
  // wrapping_add(INT64_MIN, -1) gives INT64_MAX.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

} // namespace

// The empty query is blank because the loop never runs. A single byte that does not decode makes
// the query not blank.
bool is_blank_query(std::string_view query) {
  std::size_t i = 0;
  while (i < query.size()) {
    auto c = next_white_space_candidate(query, i);
    if (!c || !is_white_space(*c)) {
      return false;
    }
  }
  return true;
}

std::expected<std::vector<Song>, CatalogError>
search_songs(Connection& db, std::string_view query, std::int64_t limit, std::int64_t offset) {
  // A blank query never reaches the MATCH statement. It lists the songs with the same limit and
  // offset.
  if (is_blank_query(query)) {
    return get_all_songs_paginated(db, limit, offset);
  }
  auto st = KeptStatement::borrow(db, kMatchPage);
  if (!st) {
    return std::unexpected(st.error());
  }
  if (auto bound = (*st)->bind_all(query, limit, offset); !bound) {
    return std::unexpected(bound.error());
  }
  return collect_rows<Song>(**st, read_song_into, page_room(limit));
}

std::expected<SearchResult, CatalogError> search(Connection& db, std::string_view query,
                                                 std::int64_t page, std::int64_t page_size) {
  // Page 1 gives offset 0, and page 3 with size 20 gives (3 - 1) * 20 = 40. Page 0 or below gives
  // a negative offset.
  const std::int64_t offset = wrapping_mul(wrapping_add(page, -1), page_size);
  auto songs = search_songs(db, query, page_size, offset);
  if (!songs) {
    return std::unexpected(songs.error());
  }
  // The same blank test picks the total, so it counts what the page was taken from. The page and
  // the total come from two separate statements.
  auto total = is_blank_query(query) ? get_song_count(db) : count_matches(db, query);
  if (!total) {
    return std::unexpected(total.error());
  }
  const auto shown = static_cast<std::int64_t>(songs->size());
  SearchResult result;
  // With offset 40, 20 rows shown and a total of 75, 60 < 75 gives more. With a total of 60 it
  // gives none.
  result.has_more = wrapping_add(offset, shown) < *total;
  result.songs = std::move(*songs);
  result.total_count = *total;
  result.page = page;
  result.page_size = page_size;
  return result;
}

std::expected<std::vector<Song>, CatalogError> quick_search(Connection& db,
                                                            std::string_view query) {
  auto result = search(db, query, 1, 10);
  if (!result) {
    return std::unexpected(result.error());
  }
  return std::move(result->songs);
}

std::expected<SearchResult, CatalogError> browse(Connection& db, std::int64_t page,
                                                 std::int64_t page_size) {
  // The empty string is blank, so this lists all songs.
  return search(db, "", page, page_size);
}

} // namespace corvella::catalog
