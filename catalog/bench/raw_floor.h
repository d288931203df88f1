// The floors of the catalog benchmark: the same work as an import, done with raw SQL on the C
// API, ending in the same catalog (checked row for row by end_state.h).
//
// First import, into an empty catalog: the rows inserted in one transaction without the
// full-text triggers, the full-text index built once, then every version group formed with a
// few set-wise statements. One-file import: the row upserted (the triggers index it) and, when
// its song has several versions, that group's rows written anew with set-wise statements, all in
// one transaction, the statements prepared once. Both assume preference orders that differ from
// each other (the benchmark sets them so), which lets the default be chosen in SQL.
#pragma once

#include "corvella/catalog/song.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace corvella::catalog::bench {

inline void raw_exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "floor: %s: %s\n", sql, message != nullptr ? message : "?");
    std::exit(1);
  }
}

inline sqlite3_stmt* raw_prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "floor: %s: %s\n", sql, sqlite3_errmsg(db));
    std::exit(1);
  }
  return st;
}

inline void raw_step_done(sqlite3* db, sqlite3_stmt* st) {
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) {
    rc = sqlite3_step(st);
  }
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "floor: %s: %s\n", sqlite3_sql(st), sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_reset(st);
}

inline void bind_text(sqlite3_stmt* st, int i, const std::string& text) {
  sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

inline constexpr const char* kRawUpsert =
    "INSERT INTO songs (artist, title, manufacturer_code, disk_number, track_number, filename, "
    "filepath, format, cdg_path, file_size, version_group_id, is_default_version) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1) ON CONFLICT(filepath) DO UPDATE SET "
    "artist = excluded.artist, title = excluded.title, "
    "manufacturer_code = excluded.manufacturer_code, disk_number = excluded.disk_number, "
    "track_number = excluded.track_number, filename = excluded.filename, "
    "format = excluded.format, cdg_path = excluded.cdg_path, file_size = excluded.file_size";

inline void bind_entry(sqlite3_stmt* st, const SongEntry& e) {
  bind_text(st, 1, e.artist);
  bind_text(st, 2, e.title);
  bind_text(st, 3, e.manufacturer_code);
  bind_text(st, 4, e.disk_number);
  bind_text(st, 5, e.track_number);
  bind_text(st, 6, e.filename);
  bind_text(st, 7, e.filepath);
  bind_text(st, 8, e.format);
  if (e.cdg_path) {
    bind_text(st, 9, *e.cdg_path);
  } else {
    sqlite3_bind_null(st, 9);
  }
  sqlite3_bind_int64(st, 10, e.file_size);
}

// The rank of a member's label: its preference order, unranked labels after every ranked one.
inline constexpr const char* kRawRank =
    "ifnull((SELECT preference_order FROM manufacturer_pref p "
    "WHERE p.manufacturer_code = s.manufacturer_code), 9223372036854775807)";

// The first import of `entries` into the empty catalog of `db`.
inline void raw_first_import(sqlite3* db, const std::vector<SongEntry>& entries) {
  raw_exec(db, "DROP TRIGGER songs_ai; DROP TRIGGER songs_ad; DROP TRIGGER songs_au;");
  raw_exec(db, "BEGIN");
  sqlite3_stmt* upsert = raw_prepare(db, kRawUpsert);
  for (const SongEntry& e : entries) {
    bind_entry(upsert, e);
    raw_step_done(db, upsert);
  }
  sqlite3_finalize(upsert);
  raw_exec(db, "COMMIT");
  raw_exec(db, "CREATE TRIGGER songs_ai AFTER INSERT ON songs BEGIN\n"
               "    INSERT INTO songs_fts(rowid, artist, title, filename)\n"
               "    VALUES (new.id, new.artist, new.title, new.filename);\n"
               "END;\n"
               "CREATE TRIGGER songs_ad AFTER DELETE ON songs BEGIN\n"
               "    INSERT INTO songs_fts(songs_fts, rowid, artist, title, filename)\n"
               "    VALUES ('delete', old.id, old.artist, old.title, old.filename);\n"
               "END;\n"
               "CREATE TRIGGER songs_au AFTER UPDATE OF artist, title, filename ON songs BEGIN\n"
               "    INSERT INTO songs_fts(songs_fts, rowid, artist, title, filename)\n"
               "    VALUES ('delete', old.id, old.artist, old.title, old.filename);\n"
               "    INSERT INTO songs_fts(rowid, artist, title, filename)\n"
               "    VALUES (new.id, new.artist, new.title, new.filename);\n"
               "END;\n"
               "INSERT INTO songs_fts(songs_fts) VALUES('rebuild');");
  const std::string regroup =
      std::string("BEGIN;\n"
                  "CREATE TEMP TABLE g AS SELECT artist, title, MIN(id) AS gid FROM songs "
                  "WHERE title <> '' GROUP BY artist, title HAVING COUNT(*) > 1;\n"
                  "CREATE TEMP TABLE w AS SELECT g.gid, (SELECT s.id FROM songs s "
                  "WHERE s.artist = g.artist AND s.title = g.title ORDER BY ") +
      kRawRank +
      ", s.id LIMIT 1) AS wid FROM g;\n"
      "UPDATE songs SET version_group_id = g.gid FROM g "
      "WHERE songs.artist = g.artist AND songs.title = g.title;\n"
      "INSERT INTO song_versions (version_group_id, song_id, manufacturer_code, disk_number, "
      "track_number, filename, filepath, is_default) SELECT g.gid, s.id, s.manufacturer_code, "
      "s.disk_number, s.track_number, s.filename, s.filepath, s.id = w.wid FROM g "
      "JOIN w ON w.gid = g.gid JOIN songs s ON s.artist = g.artist AND s.title = g.title "
      "ORDER BY g.artist, g.title, s.id;\n"
      "UPDATE songs SET is_default_version = (songs.id = w.wid) FROM w "
      "WHERE songs.version_group_id = w.gid;\n"
      "DROP TABLE g; DROP TABLE w;\n"
      "COMMIT;";
  raw_exec(db, regroup.c_str());
}

// A one-file import on a connection of its own, its statements prepared once.
class RawOneFileImport {
public:
  explicit RawOneFileImport(sqlite3* db)
      : db_(db), upsert_(raw_prepare(db, kRawUpsert)),
        group_(raw_prepare(db, "SELECT MIN(id), COUNT(*) FROM songs WHERE artist = ? AND "
                               "title = ?")),
        winner_(raw_prepare(db, (std::string("SELECT s.id FROM songs s WHERE s.artist = ? AND "
                                             "s.title = ? ORDER BY ") +
                                 kRawRank + ", s.id LIMIT 1")
                                    .c_str())),
        set_group_(raw_prepare(db, "UPDATE songs SET version_group_id = ? WHERE artist = ? AND "
                                   "title = ?")),
        clear_versions_(raw_prepare(db, "DELETE FROM song_versions WHERE version_group_id = ?")),
        insert_versions_(raw_prepare(
            db, "INSERT INTO song_versions (version_group_id, song_id, manufacturer_code, "
                "disk_number, track_number, filename, filepath, is_default) SELECT ?1, id, "
                "manufacturer_code, disk_number, track_number, filename, filepath, id = ?2 "
                "FROM songs WHERE artist = ?3 AND title = ?4 ORDER BY id")),
        set_defaults_(raw_prepare(db, "UPDATE songs SET is_default_version = (id = ?) WHERE "
                                      "version_group_id = ?")) {}
  ~RawOneFileImport() {
    for (sqlite3_stmt* st :
         {upsert_, group_, winner_, set_group_, clear_versions_, insert_versions_, set_defaults_}) {
      sqlite3_finalize(st);
    }
  }
  RawOneFileImport(const RawOneFileImport&) = delete;
  RawOneFileImport& operator=(const RawOneFileImport&) = delete;

  // REQUIRES: a new file (its path not in the catalog).
  void import(const SongEntry& e) {
    raw_exec(db_, "BEGIN IMMEDIATE");
    bind_entry(upsert_, e);
    raw_step_done(db_, upsert_);
    bind_text(group_, 1, e.artist);
    bind_text(group_, 2, e.title);
    sqlite3_step(group_);
    const std::int64_t group = sqlite3_column_int64(group_, 0);
    const std::int64_t members = sqlite3_column_int64(group_, 1);
    sqlite3_reset(group_);
    if (members > 1 && !e.title.empty()) {
      bind_text(winner_, 1, e.artist);
      bind_text(winner_, 2, e.title);
      sqlite3_step(winner_);
      const std::int64_t winner = sqlite3_column_int64(winner_, 0);
      sqlite3_reset(winner_);
      sqlite3_bind_int64(set_group_, 1, group);
      bind_text(set_group_, 2, e.artist);
      bind_text(set_group_, 3, e.title);
      raw_step_done(db_, set_group_);
      sqlite3_bind_int64(clear_versions_, 1, group);
      raw_step_done(db_, clear_versions_);
      sqlite3_bind_int64(insert_versions_, 1, group);
      sqlite3_bind_int64(insert_versions_, 2, winner);
      bind_text(insert_versions_, 3, e.artist);
      bind_text(insert_versions_, 4, e.title);
      raw_step_done(db_, insert_versions_);
      sqlite3_bind_int64(set_defaults_, 1, winner);
      sqlite3_bind_int64(set_defaults_, 2, group);
      raw_step_done(db_, set_defaults_);
    }
    raw_exec(db_, "COMMIT");
  }

private:
  sqlite3* db_;
  sqlite3_stmt* upsert_;
  sqlite3_stmt* group_;
  sqlite3_stmt* winner_;
  sqlite3_stmt* set_group_;
  sqlite3_stmt* clear_versions_;
  sqlite3_stmt* insert_versions_;
  sqlite3_stmt* set_defaults_;
};

} // namespace corvella::catalog::bench
