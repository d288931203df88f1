#include "regrouping.h"

#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/statement.h"
#include "corvella/support/log.h"
#include "default_chooser.h"
#include "owed_regroups.h"
#include "short_transactions.h"
#include "transaction.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <iterator>
#include <string_view>

namespace corvella::catalog::detail {

namespace {

constexpr const char* kSharedKeys =
    "SELECT artist, title FROM songs GROUP BY artist, title HAVING COUNT(*) > 1";

// A song is a member of its key's group when the columns its song_versions row is written from
// read as text (as everywhere, rows that do not read are left out).
constexpr std::string_view kReadableMember =
    "typeof(manufacturer_code) = 'text' AND typeof(disk_number) = 'text'\n"
    "    AND typeof(track_number) = 'text' AND typeof(filename) = 'text'\n"
    "    AND typeof(filepath) = 'text'";

// A key's members, by id.
const std::string kMembers = std::string("SELECT id, manufacturer_code FROM songs\n"
                                         "WHERE artist = ? AND title = ? AND ") +
                             std::string(kReadableMember) + "\nORDER BY id";

// The writes of one group: ?1 artist, ?2 title, ?3 group id, ?4 the default's id.
constexpr const char* kSetGroup =
    "UPDATE songs SET version_group_id = ?3 WHERE artist = ?1 AND title = ?2";
constexpr const char* kClearVersions = "DELETE FROM song_versions WHERE version_group_id = ?3";
constexpr const char* kVersionColumns =
    "INSERT INTO song_versions\n"
    "(version_group_id, song_id, manufacturer_code, disk_number, track_number, filename, "
    "filepath, is_default)\n";
const std::string kInsertVersions =
    std::string(kVersionColumns) +
    "SELECT ?3, id, manufacturer_code, disk_number, track_number, filename, filepath, id = ?4\n"
    "FROM songs\n"
    "WHERE artist = ?1 AND title = ?2 AND " +
    std::string(kReadableMember) + "\nORDER BY id";
constexpr const char* kSetDefault =
    "UPDATE songs SET is_default_version = (id = ?4) WHERE version_group_id = ?3";
// Every song_versions row of the default, in whatever group, as choosing a default always did.
constexpr const char* kFlagDefault = "UPDATE song_versions SET is_default = 1 WHERE song_id = ?4";

// The same writes for every group of the temporary table `regroup_plan`.
constexpr const char* kCreatePlan =
    "CREATE TEMP TABLE IF NOT EXISTS regroup_plan (\n"
    "    artist TEXT NOT NULL, title TEXT NOT NULL, gid INTEGER NOT NULL, wid INTEGER NOT NULL\n"
    ")";
constexpr const char* kPlanInsert = "INSERT INTO temp.regroup_plan VALUES (?, ?, ?, ?)";
constexpr const char* kPlanSetGroup =
    "UPDATE songs SET version_group_id = p.gid FROM temp.regroup_plan p\n"
    "WHERE songs.artist = p.artist AND songs.title = p.title";
constexpr const char* kPlanClearVersions =
    "DELETE FROM song_versions WHERE version_group_id IN (SELECT gid FROM temp.regroup_plan)";
const std::string kPlanInsertVersions =
    std::string(kVersionColumns) +
    "SELECT p.gid, songs.id, manufacturer_code, disk_number, track_number, filename, filepath,\n"
    "    songs.id = p.wid\n"
    "FROM temp.regroup_plan p JOIN songs ON songs.artist = p.artist AND songs.title = p.title\n"
    "WHERE " +
    std::string(kReadableMember) + "\nORDER BY p.artist, p.title, songs.id";
constexpr const char* kPlanSetDefault =
    "UPDATE songs SET is_default_version = (songs.id = p.wid) FROM temp.regroup_plan p\n"
    "WHERE songs.version_group_id = p.gid";
constexpr const char* kPlanFlagDefault =
    "UPDATE song_versions SET is_default = 1 WHERE song_id IN (SELECT wid FROM temp.regroup_plan)";
constexpr const char* kPlanClear = "DELETE FROM temp.regroup_plan";

// From this many groups on, the writes are made set-wise.
constexpr std::size_t kSetWiseGroups = 16;

// From this many keys on, the keys with fewer than two songs are left out first with one query
// over the table rather than looked at one by one.
constexpr std::size_t kManyKeys = 256;

// What regrouping a key that forms a group writes.
struct Plan {
  GroupKey key;
  std::int64_t group = 0;
  std::int64_t winner = 0;
};

std::expected<void, CatalogError> run_cached(Connection& db, std::string_view sql) {
  auto st = db.cached(sql);
  if (!st) {
    return std::unexpected(st.error());
  }
  return st->get().run();
}

template <class... Ts>
std::expected<void, CatalogError> run_cached_with(Connection& db, std::string_view sql,
                                                  const Ts&... values) {
  auto st = db.cached(sql);
  if (!st) {
    return std::unexpected(st.error());
  }
  return st->get().run_with(values...);
}

// The key's plan from its members and the ranking; none when it forms no group.
std::expected<std::optional<Plan>, CatalogError> plan_of(Connection& db, const GroupKey& key,
                                                         std::span<const std::string> ranking) {
  if (key.title.empty()) {
    // Files named by their label code alone would otherwise all become versions of one song.
    return std::nullopt;
  }
  auto members = db.cached(kMembers);
  if (!members) {
    return std::unexpected(members.error());
  }
  Statement& st = *members;
  st.reset();
  if (auto bound = st.bind_all(key.artist, key.title); !bound) {
    return std::unexpected(bound.error());
  }
  const auto rows = collect_rows<VersionRow>(st, [](const Statement& s) {
    auto id = s.int64_at(0);
    auto code = s.text_at(1);
    return id && code ? std::optional<VersionRow>({*id, std::move(*code)}) : std::nullopt;
  });
  st.reset();
  if (rows.size() < 2) {
    return std::nullopt;
  }
  const std::int64_t group = rows.front().song_id;
  if (group <= 0) {
    // Ids 0 and below are not valid group ids (0 means "no group"); leave such songs alone.
    support::log_warn(fmt::format("catalog import: group '{}' - '{}' has song id {}; skipped",
                                  key.artist, key.title, group));
    return std::nullopt;
  }
  return Plan{key, group, default_winner(rows, ranking)};
}

std::expected<void, CatalogError> write_one(Connection& db, const Plan& p) {
  const GroupKey& k = p.key;
  for (std::string_view sql : {std::string_view(kSetGroup), std::string_view(kClearVersions)}) {
    if (auto r = run_cached_with(db, sql, k.artist, k.title, p.group); !r) {
      return r;
    }
  }
  for (std::string_view sql : {std::string_view(kInsertVersions), std::string_view(kSetDefault),
                               std::string_view(kFlagDefault)}) {
    if (auto r = run_cached_with(db, sql, k.artist, k.title, p.group, p.winner); !r) {
      return r;
    }
  }
  return {};
}

std::expected<void, CatalogError> write_many(Connection& db, std::span<const Plan> plans) {
  if (auto created = db.exec(kCreatePlan); !created) {
    return created;
  }
  for (const Plan& p : plans) {
    if (auto r = run_cached_with(db, kPlanInsert, p.key.artist, p.key.title, p.group, p.winner);
        !r) {
      return r;
    }
  }
  for (std::string_view sql :
       {std::string_view(kPlanSetGroup), std::string_view(kPlanClearVersions),
        std::string_view(kPlanInsertVersions), std::string_view(kPlanSetDefault),
        std::string_view(kPlanFlagDefault), std::string_view(kPlanClear)}) {
    if (auto r = run_cached(db, sql); !r) {
      return r;
    }
  }
  return {};
}

// Writes the plans, in key order.
std::expected<void, CatalogError> write_plans(Connection& db, std::span<const Plan> plans) {
  if (plans.size() >= kSetWiseGroups) {
    return write_many(db, plans);
  }
  for (const Plan& p : plans) {
    if (auto r = write_one(db, p); !r) {
      return r;
    }
  }
  return {};
}

// The keys that more than one song has, in artist-then-title order.
std::expected<std::vector<GroupKey>, CatalogError> shared_keys(Connection& db) {
  auto st = Statement::prepare(db, kSharedKeys);
  if (!st) {
    return std::unexpected(st.error());
  }
  auto shared = collect_rows<GroupKey>(*st, [](const Statement& s) -> std::optional<GroupKey> {
    auto artist = s.text_at(0);
    auto title = s.text_at(1);
    if (!artist || !title) {
      return std::nullopt;
    }
    return GroupKey{std::move(*artist), std::move(*title)};
  });
  std::sort(shared.begin(), shared.end());
  return shared;
}

// The keys to regroup, in order: `keys` and the owed ones, or every key when the whole table is
// owed. Of many keys, those that fewer than two songs have are left out (songs written meanwhile
// by another connection are regrouped by that connection's own import).
std::expected<std::vector<GroupKey>, CatalogError>
keys_to_regroup(Connection& db, std::vector<GroupKey> keys, const OwedRegroups& owed) {
  if (owed.whole_table) {
    return shared_keys(db);
  }
  keys.insert(keys.end(), owed.keys.begin(), owed.keys.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() < kManyKeys) {
    return keys;
  }
  auto shared = shared_keys(db);
  if (!shared) {
    return std::unexpected(shared.error());
  }
  std::vector<GroupKey> both;
  std::set_intersection(keys.begin(), keys.end(), shared->begin(), shared->end(),
                        std::back_inserter(both));
  return both;
}

// What a regroup does: regroups `keys`, in order, and pays `owed`.
struct Regroup {
  OwedRegroups owed;
  std::vector<GroupKey> keys;
};

// Reads what is owed (`own_mark` is the caller's own whole-table mark) and the keys to regroup
// with `keys`.
std::expected<Regroup, CatalogError> read_regroup(Connection& db, std::vector<GroupKey> keys,
                                                  std::optional<std::int64_t> own_mark) {
  auto owed = read_owed_regroups(db, own_mark);
  if (!owed) {
    return std::unexpected(owed.error());
  }
  auto to_regroup = keys_to_regroup(db, std::move(keys), *owed);
  if (!to_regroup) {
    return std::unexpected(to_regroup.error());
  }
  return Regroup{std::move(*owed), std::move(*to_regroup)};
}

// Adds the plan of `key` to `plans` when the key forms a group.
std::expected<void, CatalogError> add_plan(Connection& db, const GroupKey& key,
                                           std::span<const std::string> ranking,
                                           std::vector<Plan>& plans) {
  auto plan = plan_of(db, key, ranking);
  if (!plan) {
    return std::unexpected(plan.error());
  }
  if (*plan) {
    plans.push_back(std::move(**plan));
  }
  return {};
}

// Writes the plans, then deletes the owed rows `paid`.
std::expected<void, CatalogError> write_and_settle(Connection& db, std::span<const Plan> plans,
                                                   std::span<const std::int64_t> paid) {
  if (auto written = write_plans(db, plans); !written) {
    return written;
  }
  return settle_owed_regroups(db, paid);
}

} // namespace

std::expected<void, CatalogError> regroup_keys(Connection& db, std::vector<GroupKey> keys,
                                               std::optional<std::int64_t> own_mark) {
  // A stopped connection regroups nothing: what its import owes stays written down in the
  // catalog, and the next import pays it. (Reading the keys of a whole table sorts the table in
  // one step that SQLite's look at the stop does not reach.)
  if (db.stop_requested()) {
    return std::unexpected(interrupted_error());
  }
  auto regroup = read_regroup(db, std::move(keys), own_mark);
  if (!regroup) {
    return std::unexpected(regroup.error());
  }
  const std::span<const std::int64_t> owed_ids = regroup->owed.ids;
  if (regroup->keys.empty()) {
    if (owed_ids.empty()) {
      return {};
    }
    return in_transaction(db, "BEGIN IMMEDIATE",
                          [&] { return settle_owed_regroups(db, owed_ids); });
  }
  std::vector<std::string> ranking;
  std::vector<Plan> plans;
  return in_short_transactions(
      db, regroup->keys.size(),
      [&]() -> std::expected<void, CatalogError> {
        plans.clear();
        auto read = get_preference_ranking(db);
        if (!read) {
          return std::unexpected(read.error());
        }
        ranking = std::move(*read);
        return {};
      },
      [&](std::size_t i) { return add_plan(db, regroup->keys[i], ranking, plans); },
      // What was owed is settled in the transaction that regroups the last key.
      [&](bool last) {
        return write_and_settle(db, plans, last ? owed_ids : std::span<const std::int64_t>());
      },
      [] {});
}

std::expected<void, CatalogError> regroup_within(Connection& db, std::vector<GroupKey> keys) {
  auto regroup = read_regroup(db, std::move(keys), std::nullopt);
  if (!regroup) {
    return std::unexpected(regroup.error());
  }
  auto ranking = get_preference_ranking(db);
  if (!ranking) {
    return std::unexpected(ranking.error());
  }
  std::vector<Plan> plans;
  for (const GroupKey& key : regroup->keys) {
    if (auto added = add_plan(db, key, *ranking, plans); !added) {
      return added;
    }
  }
  return write_and_settle(db, plans, regroup->owed.ids);
}

} // namespace corvella::catalog::detail
