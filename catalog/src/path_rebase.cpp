#include "corvella/catalog/path_rebase.h"

#include "bulk_settings.h"
#include "corvella/catalog/scanner.h"
#include "corvella/catalog/statement.h"
#include "corvella/support/utf8.h"
#include "deferred_indexes.h"
#include "regrouping.h"
#include "short_transactions.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace corvella::catalog {

namespace fs = std::filesystem;

namespace {

// Rows read per step of a rewrite.
constexpr int kRowsPerStep = 256;

// The index on the file path beside the unique one: the last of the text indexes.
constexpr std::span<const sql::TextIndex> kFilepathIndex(std::end(sql::kTextIndexes) - 1, 1);
static_assert(std::string_view(kFilepathIndex[0].name) == "idx_songs_filepath");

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

// Whether `text` is made of plain components: none empty (besides a leading "/"), "." or "..".
// Joined to a normal folder it gives a normal path, and its last component is its file name.
bool plain(std::string_view text) {
  std::size_t start = text.starts_with('/') ? 1 : 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view part = text.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
}

// `name` in the normal folder `folder`.
std::string joined(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (!folder.ends_with('/')) {
    path += '/';
  }
  path += name;
  return path;
}

// What `make_relative(root, path)` gives for a plain `path` under or beside the plain `root`,
// by their bytes: the rest of the path below the root, or the whole path; nothing when either is
// not plain, or the answer holds a backslash (which `make_relative` turns into "/") or text that
// is not UTF-8.
std::optional<std::string> plain_remainder(std::string_view root, std::string_view path) {
  if (!plain(root) || !plain(path) || !root.starts_with('/') || !path.starts_with('/')) {
    return std::nullopt;
  }
  std::string_view rest = path;
  if (path == root) {
    rest = {};
  } else if (path.starts_with(root) && path[root.size()] == '/') {
    rest = path.substr(root.size() + 1);
  }
  if (rest.find('\\') != std::string_view::npos || !support::is_valid_utf8(rest)) {
    return std::nullopt;
  }
  return std::string(rest);
}

struct StoredPaths {
  std::int64_t id = 0;
  std::string filepath;
  std::optional<std::string> cdg_path;
};

// The rows after `after` in id order, at most kRowsPerStep; with how many were read. A row whose
// paths do not read as texts is not one of ours, and is left as it is.
std::expected<std::pair<std::vector<StoredPaths>, int>, CatalogError>
rows_after(Connection& db, std::int64_t after) {
  auto select =
      db.cached("SELECT id, filepath, cdg_path FROM songs WHERE id > ? ORDER BY id LIMIT ?");
  if (!select) {
    return std::unexpected(select.error());
  }
  Statement& st = select->get();
  st.reset();
  if (auto bound = st.bind_all(after, kRowsPerStep); !bound) {
    return std::unexpected(bound.error());
  }
  std::vector<StoredPaths> rows;
  rows.reserve(kRowsPerStep);
  int read = 0;
  auto visited = each_row(st, [&](const Statement& row) {
    ++read;
    auto id = row.int64_at(0);
    auto filepath = row.text_at(1);
    auto cdg_path = row.optional_text_at(2);
    if (id && filepath && cdg_path) {
      rows.push_back({*id, std::move(*filepath), std::move(*cdg_path)});
    }
  });
  if (!visited) {
    return std::unexpected(visited.error());
  }
  return std::pair{std::move(rows), read};
}

// A song row as a holder of a path: its id and group key.
struct Holder {
  std::int64_t id = 0;
  detail::GroupKey key;
};

// The first row that the query `sql`, of one parameter, finds with `value`, if any.
template <class T>
std::expected<std::optional<Holder>, CatalogError>
holder_where(Connection& db, std::string_view sql, const T& value) {
  auto select = db.cached(sql);
  if (!select) {
    return std::unexpected(select.error());
  }
  Statement& st = select->get();
  st.reset();
  if (auto bound = st.bind(1, value); !bound) {
    return std::unexpected(bound.error());
  }
  auto has_row = st.step();
  if (!has_row) {
    st.reset();
    return std::unexpected(has_row.error());
  }
  std::optional<Holder> holder;
  if (*has_row) {
    auto id = st.int64_at(0);
    auto artist = st.text_at(1);
    auto title = st.text_at(2);
    if (id) {
      holder = Holder{*id, {artist.value_or(""), title.value_or("")}};
    }
  }
  st.reset();
  return holder;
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
      auto done = rewrite_row(row);
      if (!done) {
        return std::unexpected(done.error());
      }
      changed_ = changed_ || *done;
      after_ = row.id;
    }
    return rows->second == kRowsPerStep;
  }

  // Before the commit of a transaction: the version rows of its songs take their new paths, and
  // the groups of the songs it deleted are regrouped.
  std::expected<void, CatalogError> finish() {
    if (std::exchange(changed_, false)) {
      if (auto versions = follow_versions(committed_, after_); !versions) {
        return versions;
      }
    }
    committed_ = after_;
    return deleted_.empty() ? std::expected<void, CatalogError>{}
                            : detail::regroup_within(db_, std::exchange(deleted_, {}));
  }

private:
  // Rewrites one row; whether it changed.
  std::expected<bool, CatalogError> rewrite_row(const StoredPaths& row) {
    std::string filepath = rewrite_(row.filepath);
    std::optional<std::string> cdg_path =
        row.cdg_path ? std::optional(rewrite_(*row.cdg_path)) : std::nullopt;
    if (filepath == row.filepath && cdg_path == row.cdg_path) {
      return false;
    }
    auto written = write(row.id, filepath, cdg_path);
    if (!written || *written) {
      return written;
    }
    // Another row holds the path: the same file catalogued twice.
    auto holder =
        holder_where(db_, "SELECT id, artist, title FROM songs WHERE filepath = ?", filepath);
    if (!holder) {
      return std::unexpected(holder.error());
    }
    if (!*holder) {
      return true; // nor the row itself: deleted in this step as an earlier row's holder
    }
    if ((*holder)->id < row.id) {
      auto dropped = drop(row.id); // the file has its row already
      return dropped ? std::expected<bool, CatalogError>(true) : std::unexpected(dropped.error());
    }
    if (auto dropped = drop((*holder)->id); !dropped) {
      return std::unexpected(dropped.error());
    }
    written = write(row.id, filepath, cdg_path);
    if (written && !*written) {
      return std::unexpected(CatalogError::database("the path stays held: " + filepath));
    }
    return written;
  }

  // Writes the row's paths unless another row holds `filepath`; whether it wrote them.
  std::expected<bool, CatalogError> write(std::int64_t id, const std::string& filepath,
                                          const std::optional<std::string>& cdg_path) {
    auto song = db_.cached("UPDATE OR IGNORE songs SET filepath = ?, cdg_path = ? WHERE id = ?");
    if (!song) {
      return std::unexpected(song.error());
    }
    if (auto done = song->get().run_with(filepath, cdg_path, id); !done) {
      return std::unexpected(done.error());
    }
    return sqlite3_changes(db_.handle()) > 0;
  }

  // Deletes the song `id` and its version rows; its key is regrouped before the commit.
  std::expected<void, CatalogError> drop(std::int64_t id) {
    auto holder = holder_where(db_, "SELECT id, artist, title FROM songs WHERE id = ?", id);
    if (!holder) {
      return std::unexpected(holder.error());
    }
    for (const char* sql :
         {"DELETE FROM songs WHERE id = ?", "DELETE FROM song_versions WHERE song_id = ?"}) {
      auto statement = db_.cached(sql);
      if (!statement) {
        return std::unexpected(statement.error());
      }
      if (auto done = statement->get().run_with(id); !done) {
        return done;
      }
    }
    if (*holder) {
      deleted_.push_back(std::move((*holder)->key));
    }
    return {};
  }

  // The version rows of the songs after `first` up to `last` take their songs' paths: one
  // statement for a transaction's rows.
  std::expected<void, CatalogError> follow_versions(std::int64_t first, std::int64_t last) {
    auto versions = db_.cached(
        "UPDATE song_versions SET filepath = songs.filepath FROM songs\n"
        "WHERE songs.id = song_versions.song_id AND song_versions.song_id > ?1\n"
        "    AND song_versions.song_id <= ?2 AND song_versions.filepath IS NOT songs.filepath");
    if (!versions) {
      return std::unexpected(versions.error());
    }
    return versions->get().run_with(first, last);
  }

  Connection& db_;
  const PathRewrite& rewrite_;
  std::int64_t after_ = 0;                // the last row rewritten
  std::int64_t committed_ = 0;            // the last row rewritten before the open transaction
  bool changed_ = false;                  // whether the open transaction changed a row
  std::vector<detail::GroupKey> deleted_; // keys of the rows deleted in the open transaction
};

} // namespace

PathRebase::PathRebase(const fs::path& from, const fs::path& to)
    : from_(resolved_folder(from)), to_(resolved_folder(to)) {}

std::string PathRebase::file(std::string_view stored) {
  if (stored.empty()) {
    return from_.native();
  }
  if (!plain(stored)) {
    const fs::path path{std::string(stored)};
    if (!path.is_absolute()) {
      return (from_ / path).lexically_normal().native();
    }
    return (resolved(path.parent_path().native()) / path.filename()).native();
  }
  if (stored.front() != '/') {
    return joined(from_.native(), stored);
  }
  const std::size_t slash = stored.rfind('/');
  return joined(resolved(slash == 0 ? "/" : stored.substr(0, slash)).native(),
                stored.substr(slash + 1));
}

const fs::path& PathRebase::resolved(std::string_view folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    found = folders_.emplace(std::string(folder), resolved_folder(fs::path(folder))).first;
  }
  return found->second;
}

std::string PathRebase::operator()(std::string_view stored) {
  const std::string file_path = file(stored);
  if (auto rest = plain_remainder(to_.native(), file_path)) {
    return *rest;
  }
  return make_relative(to_, file_path);
}

std::string PathRebase::full(std::string_view stored) {
  return support::utf8_lossy(file(stored));
}

void PathRebase::rebase(SongEntry& entry) {
  entry.filepath = (*this)(entry.filepath);
  if (entry.cdg_path) {
    entry.cdg_path = (*this)(*entry.cdg_path);
  }
}

std::expected<void, CatalogError> rewrite_song_paths(Connection& db, const PathRewrite& rewrite,
                                                     const LastWrite& last,
                                                     const BeforeLast& before_last) {
  // Every row and the path's index are written: a small cache would write their pages again and
  // again, and checkpoints would copy them into the database after every commit.
  const detail::BulkPageCache cache(db);
  const detail::NoAutoCheckpoints checkpoints(db);
  Rewriter rewriter(db, rewrite);
  // The rows from the rewriter's place on, `at_end` written in the transaction of the last.
  const auto rewrite_rows = [&](const LastWrite& at_end) {
    return detail::in_short_transactions_until_done(
        db, [] { return std::expected<void, CatalogError>{}; }, [&] { return rewriter.step(); },
        [&](bool done) -> std::expected<void, CatalogError> {
          if (auto finished = rewriter.finish(); !finished) {
            return finished;
          }
          return done && at_end ? at_end() : std::expected<void, CatalogError>{};
        },
        [] {});
  };
  if (before_last) {
    if (auto rewritten = rewrite_rows({}); !rewritten) {
      return rewritten;
    }
    if (auto ready = before_last(); !ready) {
      return ready;
    }
  }
  return rewrite_rows(last);
}

std::expected<void, CatalogError> move_song_paths(Connection& db, const fs::path& from,
                                                  const fs::path& to, const MoveSteps& steps) {
  // The path of every row changes, twice: the second index on it is built once afterwards
  // rather than written row by row (the unique one serves every query meanwhile).
  auto deferred = detail::DeferredIndexes::begin(db, true, kFilepathIndex);
  if (!deferred) {
    return std::unexpected(deferred.error());
  }
  PathRebase to_full(from, to);
  auto full = rewrite_song_paths(
      db, [&](std::string_view stored) { return to_full.full(stored); }, steps.all_full,
      steps.before_all_full);
  if (!full) {
    return full;
  }
  if (steps.after_all_full) {
    steps.after_all_full();
  }
  // Relative paths now are those written for `to` meanwhile: they stay as they are.
  PathRebase under_to(to, to);
  if (auto moved = rewrite_song_paths(db, std::ref(under_to), steps.all_moved); !moved) {
    return moved;
  }
  return deferred->build();
}

} // namespace corvella::catalog
