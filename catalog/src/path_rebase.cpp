#include "corvella/catalog/path_rebase.h"

#include "corvella/catalog/scanner.h"
#include "corvella/catalog/statement.h"
#include "regrouping.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvella::catalog {

namespace fs = std::filesystem;

namespace {

struct StoredPaths {
  std::int64_t id = 0;
  std::string filepath;
  std::optional<std::string> cdg_path;
  detail::GroupKey key;
};

// A row whose paths change, and what they become.
struct Move {
  std::int64_t id = 0;
  std::string filepath;
  std::optional<std::string> cdg_path;
  bool clear_first = false; // its old path is another row's new one: out of the way first
};

std::optional<std::string> rebased(const std::optional<std::string>& stored, const fs::path& from,
                                   const fs::path& to) {
  return stored ? std::optional(rebase_path(*stored, from, to)) : std::nullopt;
}

std::expected<std::vector<StoredPaths>, CatalogError> read_paths(Connection& db) {
  auto select =
      Statement::prepare(db, "SELECT id, filepath, cdg_path, artist, title FROM songs ORDER BY id");
  if (!select) {
    return std::unexpected(select.error());
  }
  return collect_rows<StoredPaths>(*select, [](const Statement& row) -> std::optional<StoredPaths> {
    auto id = row.int64_at(0);
    auto filepath = row.text_at(1);
    auto cdg_path = row.optional_text_at(2);
    auto artist = row.text_at(3);
    auto title = row.text_at(4);
    if (!id || !filepath || !cdg_path || !artist || !title) {
      return std::nullopt;
    }
    return StoredPaths{
        *id, std::move(*filepath), std::move(*cdg_path), {std::move(*artist), std::move(*title)}};
  });
}

// Deletes the songs that came to name a file another song names, and regroups their groups.
std::expected<void, CatalogError> drop_duplicates(Connection& db,
                                                  std::span<const StoredPaths> duplicates) {
  std::vector<detail::GroupKey> keys;
  for (const StoredPaths& row : duplicates) {
    for (const char* sql :
         {"DELETE FROM songs WHERE id = ?", "DELETE FROM song_versions WHERE song_id = ?"}) {
      auto statement = db.cached(sql);
      if (!statement) {
        return std::unexpected(statement.error());
      }
      if (auto done = statement->get().run_with(row.id); !done) {
        return done;
      }
    }
    keys.push_back(row.key);
  }
  return keys.empty() ? std::expected<void, CatalogError>{}
                      : detail::regroup_within(db, std::move(keys));
}

std::expected<void, CatalogError> apply_moves(Connection& db, std::span<const Move> moves) {
  // Out of the way first: a BLOB never equals a text path, and each row's is its own.
  for (const Move& move : moves) {
    if (!move.clear_first) {
      continue;
    }
    auto clear = db.cached("UPDATE songs SET filepath = CAST(id AS BLOB) WHERE id = ?");
    if (!clear) {
      return std::unexpected(clear.error());
    }
    if (auto done = clear->get().run_with(move.id); !done) {
      return done;
    }
  }
  for (const Move& move : moves) {
    auto song = db.cached("UPDATE songs SET filepath = ?, cdg_path = ? WHERE id = ?");
    if (!song) {
      return std::unexpected(song.error());
    }
    if (auto done = song->get().run_with(move.filepath, move.cdg_path, move.id); !done) {
      return done;
    }
    auto versions = db.cached("UPDATE song_versions SET filepath = ? WHERE song_id = ?");
    if (!versions) {
      return std::unexpected(versions.error());
    }
    if (auto done = versions->get().run_with(move.filepath, move.id); !done) {
      return done;
    }
  }
  return {};
}

} // namespace

std::string rebase_path(std::string_view stored, const fs::path& from, const fs::path& to) {
  const fs::path path{std::string(stored)};
  return make_relative(to, path.is_absolute() ? path : from / path);
}

void rebase_entries(std::span<SongEntry> entries, const fs::path& from, const fs::path& to) {
  for (SongEntry& entry : entries) {
    entry.filepath = rebase_path(entry.filepath, from, to);
    entry.cdg_path = rebased(entry.cdg_path, from, to);
  }
}

std::expected<void, CatalogError> rebase_song_paths(Connection& db, const fs::path& from,
                                                    const fs::path& to) {
  auto rows = read_paths(db);
  if (!rows) {
    return std::unexpected(rows.error());
  }
  // Every row's new path, the smaller id first keeping a path that two rows come to share.
  std::unordered_map<std::string, std::int64_t> owner;
  std::vector<StoredPaths> duplicates;
  std::vector<Move> moves;
  for (const StoredPaths& row : *rows) {
    Move move{row.id, rebase_path(row.filepath, from, to), rebased(row.cdg_path, from, to)};
    if (!owner.emplace(move.filepath, row.id).second) {
      duplicates.push_back(row);
    } else if (move.filepath != row.filepath || move.cdg_path != row.cdg_path) {
      moves.push_back(std::move(move));
    }
  }
  std::unordered_map<std::int64_t, const std::string*> old_path;
  for (const StoredPaths& row : *rows) {
    old_path.emplace(row.id, &row.filepath);
  }
  for (Move& move : moves) {
    const auto taker = owner.find(*old_path.at(move.id));
    move.clear_first = taker != owner.end() && taker->second != move.id;
  }
  if (auto dropped = drop_duplicates(db, duplicates); !dropped) {
    return dropped;
  }
  return apply_moves(db, moves);
}

} // namespace corvella::catalog
