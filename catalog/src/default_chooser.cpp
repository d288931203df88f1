/*
 * Picks one song of a version group as its default and flags it in both songs and song_versions.
 * choose reads the group's versions, default_winner ranks them by manufacturer code, then four
 * updates clear the group's flags and set the winner's, clearing before setting. The statements
 * are prepared once by prepare and reused for each group.
 */
#include "default_chooser.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace corvella::catalog {

namespace {

// Position of the first ranking entry equal to `code`; past the end when there is none.
std::size_t rank_of(std::span<const std::string> ranking, const std::string& code) {
  // The rank is the entry's index; a code that is absent ranks ranking.size(), after every listed
  // code. With ranking {"SF","ZM"}, "ZM" ranks 1 and "XX" ranks 2.
  return static_cast<std::size_t>(std::find(ranking.begin(), ranking.end(), code) -
                                  ranking.begin());
}

} // namespace

std::int64_t default_winner(std::span<const VersionRow> rows,
                            std::span<const std::string> ranking) {
  if (ranking.empty()) {
    return std::min_element(
               rows.begin(), rows.end(),
               [](const VersionRow& a, const VersionRow& b) { return a.song_id < b.song_id; })
        ->song_id;
  }
  // The strict comparison keeps the earliest row among equal ranks: with ranking {"SF"} and rows
  // (7,"ZM"), (3,"ZM"), the winner is 7, so ties go by row order, not by id.
  const VersionRow* best = &rows.front();
  std::size_t best_rank = rank_of(ranking, best->manufacturer_code);
  for (const VersionRow& row : rows) {
    const std::size_t rank = rank_of(ranking, row.manufacturer_code);
    if (rank < best_rank) {
      best = &row;
      best_rank = rank;
    }
  }
  return best->song_id;
}

std::expected<DefaultChooser, CatalogError> DefaultChooser::prepare(Connection& db) {
  // The order of these texts must match the fields of Statements, since they are moved into it by
  // position.
  const char* const texts[] = {
      "SELECT song_id, manufacturer_code FROM song_versions WHERE version_group_id = ?",
      "UPDATE songs SET is_default_version = 0 WHERE version_group_id = ?",
      "UPDATE songs SET is_default_version = 1 WHERE id = ?",
      "UPDATE song_versions SET is_default = 0 WHERE version_group_id = ?",
      "UPDATE song_versions SET is_default = 1 WHERE song_id = ?",
  };
  std::vector<Statement> prepared;
  for (const char* text : texts) {
    auto st = Statement::prepare(db, text);
    if (!st) {
      return std::unexpected(st.error());
    }
    prepared.push_back(std::move(*st));
  }
  return DefaultChooser(Statements{std::move(prepared[0]), std::move(prepared[1]),
                                   std::move(prepared[2]), std::move(prepared[3]),
                                   std::move(prepared[4])});
}

std::expected<void, CatalogError> DefaultChooser::choose(std::int64_t version_group_id,
                                                         std::span<const std::string> ranking) {
  st_.versions.reset();
  if (auto bound = st_.versions.bind(1, version_group_id); !bound) {
    return bound;
  }
  const auto rows =
      collect_rows<VersionRow>(st_.versions, [](const Statement& s) -> std::optional<VersionRow> {
        // A row whose id or code cannot be read yields nullopt and is left out of the rows.
        auto id = s.int64_at(0);
        auto code = s.text_at(1);
        if (!id || !code) {
          return std::nullopt;
        }
        return VersionRow{*id, std::move(*code)};
      });
  // The second reset ends the read before the updates below write to the tables it read.
  st_.versions.reset();
  if (rows.empty()) {
    return {};
  }
  const std::int64_t winner = default_winner(rows, ranking);
  // A winner id of zero or below leaves the group's flags as they were.
  if (winner <= 0) {
    return {};
  }
  // Each update returns its error at once, and nothing already written is undone here.
  if (auto r = st_.clear_songs.run_with(version_group_id); !r) {
    return r;
  }
  if (auto r = st_.set_song.run_with(winner); !r) {
    return r;
  }
  if (auto r = st_.clear_versions.run_with(version_group_id); !r) {
    return r;
  }
  return st_.set_versions.run_with(winner);
}

} // namespace corvella::catalog
