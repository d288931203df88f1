#include "path_rewrite.h"

#include "bulk_settings.h"
#include "corvella/catalog/statement.h"
#include "regrouping.h"
#include "short_transactions.h"

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace corvella::catalog::detail {

namespace {

// Rows rewritten per statement.
constexpr int kRowsPerStep = 1024;

constexpr const char* kFunctionName = "rewritten_path";

// The new paths of a range's rows are written into a temporary table first: SQLite has a
// statement that calls a function (which may fail half way) copy every page it changes into a
// journal of its own first, to undo them, and the statement that writes the rows calls none.
constexpr const char* kCreateRewritten =
    "CREATE TEMP TABLE IF NOT EXISTS rewritten_paths (\n"
    "    id INTEGER PRIMARY KEY, filepath TEXT, cdg_path TEXT)";
constexpr const char* kDropRewritten = "DROP TABLE IF EXISTS temp.rewritten_paths";

constexpr const char* kRewriteRangeInto =
    "INSERT INTO temp.rewritten_paths (id, filepath, cdg_path)\n"
    "SELECT id, rewritten_path(filepath), rewritten_path(cdg_path) FROM songs\n"
    "WHERE id > ?1 AND id <= ?2";

// The rows whose paths change take them. A row whose new path another row holds is left as it is
// (OR IGNORE: nothing to undo either), for kLeftInRange to find.
constexpr const char* kWriteRange =
    "UPDATE OR IGNORE songs SET filepath = new.filepath, cdg_path = new.cdg_path\n"
    "FROM temp.rewritten_paths AS new\n"
    "WHERE songs.id > ?1 AND songs.id <= ?2 AND songs.id = new.id\n"
    "    AND (songs.filepath IS NOT new.filepath OR songs.cdg_path IS NOT new.cdg_path)";

// Whether a row of the range did not take its new paths.
constexpr const char* kLeftInRange =
    "SELECT 1 FROM temp.rewritten_paths AS new CROSS JOIN songs ON songs.id = new.id\n"
    "WHERE songs.filepath IS NOT new.filepath OR songs.cdg_path IS NOT new.cdg_path LIMIT 1";

constexpr const char* kClearRewritten = "DELETE FROM temp.rewritten_paths";

// The last id of the next range after ?1: the id kRowsPerStep rows on, if there is one.
constexpr const char* kRangeEnd =
    "SELECT id FROM songs WHERE id > ?1 ORDER BY id LIMIT 1 OFFSET ?2";

// The rewrite as the SQL function `rewritten_path(path)` on the connection, while the object
// lives: a text gives its rewrite, any other value itself. Borrows the connection and the
// rewrite.
class PathFunction {
public:
  PathFunction(Connection& db, const PathRewrite& rewrite) : db_(db) {
    registered_ = sqlite3_create_function_v2(db.handle(), kFunctionName, 1, SQLITE_UTF8,
                                             const_cast<PathRewrite*>(&rewrite), call, nullptr,
                                             nullptr, nullptr) == SQLITE_OK;
  }
  ~PathFunction() {
    sqlite3_create_function_v2(db_.handle(), kFunctionName, 1, SQLITE_UTF8, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
  }
  PathFunction(const PathFunction&) = delete;
  PathFunction& operator=(const PathFunction&) = delete;

  [[nodiscard]] std::expected<void, CatalogError> status() const {
    if (registered_) {
      return {};
    }
    return std::unexpected(CatalogError::database(db_.last_error()));
  }

private:
  static void call(sqlite3_context* context, int, sqlite3_value** args) {
    sqlite3_value* value = args[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
      sqlite3_result_value(context, value);
      return;
    }
    const auto& rewrite = *static_cast<const PathRewrite*>(sqlite3_user_data(context));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    try {
      const std::string rewritten = rewrite(std::string_view(text, size));
      sqlite3_result_text64(context, rewritten.data(), rewritten.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    } catch (const std::bad_alloc&) {
      sqlite3_result_error_nomem(context);
    }
  }

  Connection& db_;
  bool registered_ = false;
};

// The temporary table of a range's new paths, on the connection while the object lives.
class RewrittenPaths {
public:
  explicit RewrittenPaths(Connection& db) : db_(db), made_(db.exec(kCreateRewritten)) {}
  ~RewrittenPaths() { (void)db_.exec(kDropRewritten); }
  RewrittenPaths(const RewrittenPaths&) = delete;
  RewrittenPaths& operator=(const RewrittenPaths&) = delete;

  [[nodiscard]] std::expected<void, CatalogError> status() const { return made_; }

private:
  Connection& db_;
  std::expected<void, CatalogError> made_;
};

struct StoredPaths {
  std::int64_t id = 0;
  std::string filepath;
  std::optional<std::string> cdg_path;
};

// The rows with ids after `after` up to `last`, in id order. A row whose paths do not read as
// texts is not one of ours, and is left as it is.
std::expected<std::vector<StoredPaths>, CatalogError>
rows_between(Connection& db, std::int64_t after, std::int64_t last) {
  auto select = kept_statement(
      db, "SELECT id, filepath, cdg_path FROM songs WHERE id > ? AND id <= ? ORDER BY id", after,
      last);
  if (!select) {
    return std::unexpected(select.error());
  }
  std::vector<StoredPaths> rows;
  auto visited = each_row(*select, [&](const Statement& row) {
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
  return rows;
}

// A song row as a holder of a path: its id and group key.
struct Holder {
  std::int64_t id = 0;
  GroupKey key;
};

// The first row that the query `sql`, of one parameter, finds with `value`, if any.
template <class T>
std::expected<std::optional<Holder>, CatalogError>
holder_where(Connection& db, std::string_view sql, const T& value) {
  auto select = kept_statement(db, sql, value);
  if (!select) {
    return std::unexpected(select.error());
  }
  Statement& st = select->get();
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

// The statements of a rewrite's ranges, prepared for it alone: they name the function and the
// temporary table, which go with the rewrite.
struct RangeStatements {
  Statement range_end;    // kRangeEnd
  Statement rewrite_into; // kRewriteRangeInto
  Statement write;        // kWriteRange
  Statement left;         // kLeftInRange
  Statement clear;        // kClearRewritten

  static std::expected<RangeStatements, CatalogError> prepare(Connection& db) {
    std::vector<Statement> st;
    for (const char* sql :
         {kRangeEnd, kRewriteRangeInto, kWriteRange, kLeftInRange, kClearRewritten}) {
      auto prepared = Statement::prepare(db, sql);
      if (!prepared) {
        return std::unexpected(prepared.error());
      }
      st.push_back(std::move(*prepared));
    }
    return RangeStatements{std::move(st[0]), std::move(st[1]), std::move(st[2]), std::move(st[3]),
                           std::move(st[4])};
  }
};

// One rewrite: the rows range by range, the keys of the rows it deleted regrouped before each
// commit.
class Rewriter {
public:
  Rewriter(Connection& db, RangeStatements& statements, const PathRewrite& rewrite)
      : db_(db), st_(statements), rewrite_(rewrite) {}

  // Rewrites the next range of rows; whether rows may remain after it.
  std::expected<bool, CatalogError> step() {
    auto end = next_range_end();
    if (!end) {
      return std::unexpected(end.error());
    }
    const std::int64_t last = end->value_or(std::numeric_limits<std::int64_t>::max());
    auto left = rewrite_range(last);
    if (!left) {
      return std::unexpected(std::move(left.error()));
    }
    if (*left) {
      // Rows came to name a file another row names: the rest of the range row by row.
      if (auto rewritten = rewrite_rows_between(after_, last); !rewritten) {
        return std::unexpected(std::move(rewritten.error()));
      }
    }
    after_ = last;
    return end->has_value();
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
                            : regroup_within(db_, std::exchange(deleted_, {}));
  }

private:
  // The last id of the next range, or nothing when fewer than kRowsPerStep rows are left.
  std::expected<std::optional<std::int64_t>, CatalogError> next_range_end() {
    st_.range_end.reset();
    if (auto bound = st_.range_end.bind_all(after_, kRowsPerStep - 1); !bound) {
      return std::unexpected(bound.error());
    }
    auto has_row = st_.range_end.step();
    std::optional<std::int64_t> end;
    if (has_row && *has_row) {
      end = st_.range_end.int64_at(0);
    }
    st_.range_end.reset();
    if (!has_row) {
      return std::unexpected(has_row.error());
    }
    return end;
  }

  // Rewrites the rows after `after_` up to `last` that take their new paths; whether any did
  // not.
  std::expected<bool, CatalogError> rewrite_range(std::int64_t last) {
    if (auto computed = st_.rewrite_into.run_with(after_, last); !computed) {
      return std::unexpected(std::move(computed.error()));
    }
    if (auto written = st_.write.run_with(after_, last); !written) {
      return std::unexpected(std::move(written.error()));
    }
    changed_ = changed_ || sqlite3_changes(db_.handle()) > 0;
    auto left = st_.left.step();
    st_.left.reset();
    if (auto cleared = st_.clear.run(); !cleared) {
      return std::unexpected(std::move(cleared.error()));
    }
    return left;
  }

  std::expected<void, CatalogError> rewrite_rows_between(std::int64_t after, std::int64_t last) {
    auto rows = rows_between(db_, after, last);
    if (!rows) {
      return std::unexpected(rows.error());
    }
    for (const StoredPaths& row : *rows) {
      auto done = rewrite_row(row);
      if (!done) {
        return std::unexpected(done.error());
      }
      changed_ = changed_ || *done;
    }
    return {};
  }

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
  RangeStatements& st_;
  const PathRewrite& rewrite_;
  std::int64_t after_ = 0;        // the last id of the ranges rewritten
  std::int64_t committed_ = 0;    // the last id rewritten before the open transaction
  bool changed_ = false;          // whether the open transaction changed a row
  std::vector<GroupKey> deleted_; // keys of the rows deleted in the open transaction
};

} // namespace

std::expected<void, CatalogError> rewrite_song_paths(Connection& db, const PathRewrite& rewrite,
                                                     const WithLastRows& last) {
  // Every row and the path's index are written: a small cache would write their pages again and
  // again, and checkpoints would copy them into the database after every commit.
  const BulkPageCache cache(db);
  const NoAutoCheckpoints checkpoints(db);
  const PathFunction function(db, rewrite);
  if (auto registered = function.status(); !registered) {
    return registered;
  }
  const RewrittenPaths table(db);
  if (auto made = table.status(); !made) {
    return made;
  }
  auto statements = RangeStatements::prepare(db);
  if (!statements) {
    return std::unexpected(statements.error());
  }
  Rewriter rewriter(db, *statements, rewrite);
  return in_short_transactions_until_done(
      db, [] { return std::expected<void, CatalogError>{}; }, [&] { return rewriter.step(); },
      [&](bool done) -> std::expected<void, CatalogError> {
        if (auto finished = rewriter.finish(); !finished) {
          return finished;
        }
        return done && last ? last() : std::expected<void, CatalogError>{};
      },
      [] {});
}

} // namespace corvella::catalog::detail
