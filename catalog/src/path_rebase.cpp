#include "corvella/catalog/path_rebase.h"

#include "bulk_settings.h"
#include "corvella/catalog/scanner.h"
#include "corvella/catalog/statement.h"
#include "path_text.h"
#include "regrouping.h"
#include "short_transactions.h"

#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace corvella::catalog {

namespace fs = std::filesystem;

namespace {

// Rows read per step of a rewrite.
constexpr int kRowsPerStep = 256;

// The folder with its links followed as far as it exists, normal, without a trailing separator.
fs::path resolved_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(folder, ec);
  if (ec) {
    resolved = folder.lexically_normal();
  }
  if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path()) {
    resolved = resolved.parent_path();
  }
  return resolved;
}

struct StoredPaths {
  std::int64_t id = 0;
  std::string filepath;
  std::optional<std::string> cdg_path;
  detail::GroupKey key;
};

std::optional<StoredPaths> read_row(const Statement& row) {
  auto id = row.int64_at(0);
  auto filepath = row.text_at(1);
  auto cdg_path = row.optional_text_at(2);
  auto artist = row.text_at(3);
  auto title = row.text_at(4);
  if (!id || !filepath || !cdg_path || !artist || !title) {
    return std::nullopt; // not a row of ours: left as it is
  }
  return StoredPaths{
      *id, std::move(*filepath), std::move(*cdg_path), {std::move(*artist), std::move(*title)}};
}

// The rows after `after` in id order, at most kRowsPerStep; with how many were read.
std::expected<std::pair<std::vector<StoredPaths>, int>, CatalogError>
rows_after(Connection& db, std::int64_t after) {
  auto select = db.cached("SELECT id, filepath, cdg_path, artist, title FROM songs WHERE id > ? "
                          "ORDER BY id LIMIT ?");
  if (!select) {
    return std::unexpected(select.error());
  }
  Statement& st = select->get();
  st.reset();
  if (auto bound = st.bind_all(after, kRowsPerStep); !bound) {
    return std::unexpected(bound.error());
  }
  std::vector<StoredPaths> rows;
  int read = 0;
  auto visited = each_row(st, [&](const Statement& row) {
    ++read;
    if (auto paths = read_row(row)) {
      rows.push_back(std::move(*paths));
    }
  });
  if (!visited) {
    return std::unexpected(visited.error());
  }
  return std::pair{std::move(rows), read};
}

// One rewrite: the rows step by step, the keys of the rows it deleted regrouped before each
// commit.
class Rewriter {
public:
  Rewriter(Connection& db, const PathRewrite& rewrite) : db_(db), rewrite_(rewrite) {}

  // Rewrites the next rows; whether rows may remain.
  std::expected<bool, CatalogError> step() {
    auto rows = rows_after(db_, after_);
    if (!rows) {
      return std::unexpected(rows.error());
    }
    for (const StoredPaths& row : rows->first) {
      if (auto done = rewrite_row(row); !done) {
        return std::unexpected(done.error());
      }
      after_ = row.id;
    }
    return rows->second == kRowsPerStep;
  }

  // Regroups the groups of the rows deleted in this transaction.
  std::expected<void, CatalogError> regroup() {
    return deleted_.empty() ? std::expected<void, CatalogError>{}
                            : detail::regroup_within(db_, std::exchange(deleted_, {}));
  }

private:
  std::expected<void, CatalogError> rewrite_row(const StoredPaths& row) {
    std::string filepath = rewrite_(row.filepath);
    std::optional<std::string> cdg_path =
        row.cdg_path ? std::optional(rewrite_(*row.cdg_path)) : std::nullopt;
    if (filepath == row.filepath && cdg_path == row.cdg_path) {
      return {};
    }
    auto holder = holder_of(filepath);
    if (!holder) {
      return std::unexpected(holder.error());
    }
    if (*holder && (*holder)->id == row.id) {
      holder->reset(); // only its CD+G partner moves
    }
    if (*holder && (*holder)->id < row.id) {
      return drop(row); // the file has its row already
    }
    if (*holder) {
      if (auto dropped = drop(**holder); !dropped) {
        return dropped;
      }
    }
    return write(row.id, filepath, cdg_path);
  }

  // The row that holds `filepath` now, if any.
  std::expected<std::optional<StoredPaths>, CatalogError> holder_of(const std::string& filepath) {
    auto select = db_.cached("SELECT id, filepath, cdg_path, artist, title FROM songs "
                             "WHERE filepath = ?");
    if (!select) {
      return std::unexpected(select.error());
    }
    Statement& st = select->get();
    st.reset();
    if (auto bound = st.bind(1, filepath); !bound) {
      return std::unexpected(bound.error());
    }
    auto has_row = st.step();
    if (!has_row) {
      st.reset();
      return std::unexpected(has_row.error());
    }
    std::optional<StoredPaths> holder = *has_row ? read_row(st) : std::nullopt;
    st.reset();
    return holder;
  }

  std::expected<void, CatalogError> drop(const StoredPaths& row) {
    for (const char* sql :
         {"DELETE FROM songs WHERE id = ?", "DELETE FROM song_versions WHERE song_id = ?"}) {
      auto statement = db_.cached(sql);
      if (!statement) {
        return std::unexpected(statement.error());
      }
      if (auto done = statement->get().run_with(row.id); !done) {
        return done;
      }
    }
    deleted_.push_back(row.key);
    return {};
  }

  std::expected<void, CatalogError> write(std::int64_t id, const std::string& filepath,
                                          const std::optional<std::string>& cdg_path) {
    auto song = db_.cached("UPDATE songs SET filepath = ?, cdg_path = ? WHERE id = ?");
    if (!song) {
      return std::unexpected(song.error());
    }
    if (auto done = song->get().run_with(filepath, cdg_path, id); !done) {
      return done;
    }
    auto versions = db_.cached("UPDATE song_versions SET filepath = ? WHERE song_id = ?");
    if (!versions) {
      return std::unexpected(versions.error());
    }
    return versions->get().run_with(filepath, id);
  }

  Connection& db_;
  const PathRewrite& rewrite_;
  std::int64_t after_ = 0;                // the last row rewritten
  std::vector<detail::GroupKey> deleted_; // keys of the rows deleted in the open transaction
};

} // namespace

PathRebase::PathRebase(const fs::path& from, const fs::path& to)
    : from_(resolved_folder(from)), to_(resolved_folder(to)) {}

fs::path PathRebase::file(std::string_view stored) {
  const fs::path path{std::string(stored)};
  if (!path.is_absolute()) {
    return stored.empty() ? from_ : (from_ / path).lexically_normal();
  }
  const std::string folder = path.parent_path().native();
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    found = folders_.emplace(folder, resolved_folder(path.parent_path())).first;
  }
  return found->second / path.filename();
}

std::string PathRebase::operator()(std::string_view stored) {
  return make_relative(to_, file(stored));
}

std::string PathRebase::full(std::string_view stored) {
  return detail::path_text(file(stored));
}

void PathRebase::rebase(SongEntry& entry) {
  entry.filepath = (*this)(entry.filepath);
  if (entry.cdg_path) {
    entry.cdg_path = (*this)(*entry.cdg_path);
  }
}

std::expected<void, CatalogError> rewrite_song_paths(Connection& db, const PathRewrite& rewrite,
                                                     const LastWrite& last) {
  // Every row and both of the path's indexes are written: a small cache would write their pages
  // again and again.
  const detail::BulkPageCache cache(db);
  Rewriter rewriter(db, rewrite);
  return detail::in_short_transactions_until_done(
      db, [] { return std::expected<void, CatalogError>{}; }, [&] { return rewriter.step(); },
      [&](bool done) -> std::expected<void, CatalogError> {
        if (auto regrouped = rewriter.regroup(); !regrouped) {
          return regrouped;
        }
        return done && last ? last() : std::expected<void, CatalogError>{};
      },
      [] {});
}

std::expected<void, CatalogError> move_song_paths(Connection& db, const fs::path& from,
                                                  const fs::path& to, const MoveSteps& steps) {
  PathRebase to_full(from, to);
  auto full = rewrite_song_paths(
      db, [&](std::string_view stored) { return to_full.full(stored); }, steps.all_full);
  if (!full) {
    return full;
  }
  if (steps.after_all_full) {
    steps.after_all_full();
  }
  // Relative paths now are those written for `to` meanwhile: they stay as they are.
  PathRebase under_to(to, to);
  return rewrite_song_paths(db, std::ref(under_to), steps.all_moved);
}

} // namespace corvella::catalog
