#include "corvella/catalog/import.h"

#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/statement.h"
#include "corvella/support/log.h"
#include "default_chooser.h"
#include "schema_sql.h"
#include "transaction.h"

#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

namespace corvella::catalog {

namespace {

constexpr const char* kDropTriggers = "DROP TRIGGER IF EXISTS songs_ai;\n"
                                      "DROP TRIGGER IF EXISTS songs_ad;\n"
                                      "DROP TRIGGER IF EXISTS songs_au;";

constexpr const char* kRebuild = "INSERT INTO songs_fts(songs_fts) VALUES('rebuild');";

constexpr const char* kUpsert = "INSERT INTO songs (\n"
                                "    artist, title, manufacturer_code, disk_number, track_number,\n"
                                "    filename, filepath, format, cdg_path, file_size,\n"
                                "    version_group_id, is_default_version\n"
                                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)\n"
                                "ON CONFLICT(filepath) DO UPDATE SET\n"
                                "    artist = excluded.artist,\n"
                                "    title = excluded.title,\n"
                                "    manufacturer_code = excluded.manufacturer_code,\n"
                                "    disk_number = excluded.disk_number,\n"
                                "    track_number = excluded.track_number,\n"
                                "    filename = excluded.filename,\n"
                                "    format = excluded.format,\n"
                                "    cdg_path = excluded.cdg_path,\n"
                                "    file_size = excluded.file_size";

constexpr const char* kGroups = "SELECT artist, title, COUNT(*) as cnt\n"
                                "FROM songs\n"
                                "GROUP BY artist, title\n"
                                "HAVING cnt > 1\n"
                                "ORDER BY artist, title";

constexpr const char* kGroupId = "SELECT MIN(id) FROM songs WHERE artist = ? AND title = ?";
constexpr const char* kSetGroup =
    "UPDATE songs SET version_group_id = ? WHERE artist = ? AND title = ?";
constexpr const char* kClearGroupVersions = "DELETE FROM song_versions WHERE version_group_id = ?";
constexpr const char* kMembers =
    "SELECT id, manufacturer_code, disk_number, track_number, filename, filepath\n"
    "FROM songs WHERE artist = ? AND title = ?";
constexpr const char* kInsertVersion =
    "INSERT OR REPLACE INTO song_versions\n"
    "(version_group_id, song_id, manufacturer_code, disk_number, track_number, filename, "
    "filepath, is_default)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, 0)";

struct GroupKey {
  std::string artist;
  std::string title;
};

struct Member {
  std::int64_t id = 0;
  std::string manufacturer_code;
  std::string disk_number;
  std::string track_number;
  std::string filename;
  std::string filepath;
};

std::optional<Member> read_member(const Statement& s) {
  auto id = s.int64_at(0);
  auto code = s.text_at(1);
  auto disk = s.text_at(2);
  auto track = s.text_at(3);
  auto filename = s.text_at(4);
  auto filepath = s.text_at(5);
  if (!id || !code || !disk || !track || !filename || !filepath) {
    return std::nullopt;
  }
  return Member{*id,
                std::move(*code),
                std::move(*disk),
                std::move(*track),
                std::move(*filename),
                std::move(*filepath)};
}

// Binds `args`, runs the statement and leaves it reset for the next use.
template <class... Args>
std::expected<void, CatalogError> run_bound(Statement& st, const Args&... args) {
  st.reset();
  if (auto bound = st.bind_all(args...); !bound) {
    return bound;
  }
  return st.run();
}

std::expected<void, CatalogError> upsert_all(Connection& db, std::span<const SongEntry> entries) {
  auto upsert = Statement::prepare(db, kUpsert);
  if (!upsert) {
    return std::unexpected(upsert.error());
  }
  for (const SongEntry& e : entries) {
    if (auto r =
            run_bound(*upsert, e.artist, e.title, e.manufacturer_code, e.disk_number,
                      e.track_number, e.filename, e.filepath, e.format, e.cdg_path, e.file_size);
        !r) {
      return r;
    }
  }
  return {};
}

// The regrouping's statements, prepared once per import.
class Regrouper {
public:
  static std::expected<Regrouper, CatalogError> prepare(Connection& db) {
    std::vector<Statement> st;
    for (const char* text : {kGroupId, kSetGroup, kClearGroupVersions, kMembers, kInsertVersion}) {
      auto prepared = Statement::prepare(db, text);
      if (!prepared) {
        return std::unexpected(prepared.error());
      }
      st.push_back(std::move(*prepared));
    }
    auto chooser = DefaultChooser::prepare(db);
    if (!chooser) {
      return std::unexpected(chooser.error());
    }
    return Regrouper(std::move(st), std::move(*chooser));
  }

  // Gives the group its id, replaces its song_versions rows by one per member and chooses
  // its default.
  std::expected<void, CatalogError> regroup(const GroupKey& key,
                                            std::span<const std::string> ranking) {
    auto id = group_id(key);
    if (!id) {
      return std::unexpected(id.error());
    }
    if (*id <= 0) {
      // Ids 0 and below are not valid group ids (0 means "no group"); leave such songs alone.
      support::log_warn(fmt::format("catalog import: group '{}' - '{}' has song id {}; skipped",
                                    key.artist, key.title, *id));
      return {};
    }
    if (auto r = run_bound(set_group_, *id, key.artist, key.title); !r) {
      return r;
    }
    if (auto r = run_bound(clear_versions_, *id); !r) {
      return r;
    }
    auto group_members = members(key);
    if (!group_members) {
      return std::unexpected(group_members.error());
    }
    for (const Member& m : *group_members) {
      if (auto r = run_bound(insert_version_, *id, m.id, m.manufacturer_code, m.disk_number,
                             m.track_number, m.filename, m.filepath);
          !r) {
        return r;
      }
    }
    return chooser_.choose(*id, ranking);
  }

private:
  Regrouper(std::vector<Statement> st, DefaultChooser chooser)
      : group_id_(std::move(st[0])), set_group_(std::move(st[1])),
        clear_versions_(std::move(st[2])), members_(std::move(st[3])),
        insert_version_(std::move(st[4])), chooser_(std::move(chooser)) {}

  std::expected<std::int64_t, CatalogError> group_id(const GroupKey& key) {
    group_id_.reset();
    if (auto bound = group_id_.bind_all(key.artist, key.title); !bound) {
      return std::unexpected(bound.error());
    }
    auto id = query_int64(group_id_);
    group_id_.reset();
    return id;
  }

  std::expected<std::vector<Member>, CatalogError> members(const GroupKey& key) {
    members_.reset();
    if (auto bound = members_.bind_all(key.artist, key.title); !bound) {
      return std::unexpected(bound.error());
    }
    auto rows = collect_rows<Member>(members_, read_member);
    members_.reset();
    return rows;
  }

  Statement group_id_;
  Statement set_group_;
  Statement clear_versions_;
  Statement members_;
  Statement insert_version_;
  DefaultChooser chooser_;
};

// The groups by artist, then title. Songs with an empty title form no group: files named by
// their label code alone would otherwise all become versions of one song.
std::expected<std::vector<GroupKey>, CatalogError> find_groups(Connection& db) {
  auto st = Statement::prepare(db, kGroups);
  if (!st) {
    return std::unexpected(st.error());
  }
  return collect_rows<GroupKey>(*st, [](const Statement& s) -> std::optional<GroupKey> {
    auto artist = s.text_at(0);
    auto title = s.text_at(1);
    if (!artist || !title || title->empty()) {
      return std::nullopt;
    }
    return GroupKey{std::move(*artist), std::move(*title)};
  });
}

std::expected<void, CatalogError> regroup_all(Connection& db) {
  auto ranking = get_preference_ranking(db);
  if (!ranking) {
    return std::unexpected(ranking.error());
  }
  auto groups = find_groups(db);
  if (!groups) {
    return std::unexpected(groups.error());
  }
  auto regrouper = Regrouper::prepare(db);
  if (!regrouper) {
    return std::unexpected(regrouper.error());
  }
  for (const GroupKey& key : *groups) {
    if (auto r = regrouper->regroup(key, *ranking); !r) {
      return r;
    }
  }
  return {};
}

} // namespace

std::expected<void, CatalogError> insert_songs_batch(Connection& db,
                                                     std::span<const SongEntry> entries) {
  // The triggers stay away while the rows are written; the index is rebuilt once afterwards.
  if (auto dropped = db.exec(kDropTriggers); !dropped) {
    return dropped;
  }
  if (auto upserted = in_transaction(db, "BEGIN", [&] { return upsert_all(db, entries); });
      !upserted) {
    return upserted;
  }
  if (auto rebuilt = db.exec(std::string(sql::kCreateTriggers) + kRebuild); !rebuilt) {
    return rebuilt;
  }
  // IMMEDIATE: the regrouping reads first, and a deferred transaction that reads first cannot
  // wait for the write lock once another connection has committed in between.
  return in_transaction(db, "BEGIN IMMEDIATE", [&] { return regroup_all(db); });
}

} // namespace corvella::catalog
