// SQL texts of the catalog schema. The full-text update trigger fires only on updates of the
// columns the index holds, so play counts and regrouping leave the index alone; a catalog whose
// trigger was made by an earlier build to fire on every update keeps it and keeps working.
#pragma once

namespace corvella::catalog::sql {

inline constexpr const char* kPragmas = "PRAGMA journal_mode=WAL;\n"
                                        "PRAGMA synchronous=NORMAL;";

inline constexpr const char* kCreateSongs = R"(CREATE TABLE IF NOT EXISTS songs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    artist TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    manufacturer_code TEXT NOT NULL DEFAULT '',
    disk_number TEXT NOT NULL DEFAULT '',
    track_number TEXT NOT NULL DEFAULT '',
    filename TEXT NOT NULL,
    filepath TEXT NOT NULL UNIQUE,
    format TEXT NOT NULL DEFAULT '',
    cdg_path TEXT,
    file_size INTEGER NOT NULL DEFAULT 0,
    version_group_id INTEGER NOT NULL DEFAULT 0,
    is_default_version INTEGER NOT NULL DEFAULT 0,
    play_count INTEGER NOT NULL DEFAULT 0,
    date_added TEXT NOT NULL DEFAULT (datetime('now'))
);
)";

inline constexpr const char* kCreateSongVersions = R"(CREATE TABLE IF NOT EXISTS song_versions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    version_group_id INTEGER NOT NULL,
    song_id INTEGER NOT NULL,
    manufacturer_code TEXT NOT NULL DEFAULT '',
    disk_number TEXT NOT NULL DEFAULT '',
    track_number TEXT NOT NULL DEFAULT '',
    filename TEXT NOT NULL,
    filepath TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (song_id) REFERENCES songs(id)
);
)";

inline constexpr const char* kCreateManufacturerPref =
    R"(CREATE TABLE IF NOT EXISTS manufacturer_pref (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    manufacturer_code TEXT NOT NULL UNIQUE,
    preference_order INTEGER NOT NULL DEFAULT 0
);
)";

// An index on the texts of songs: its name and the one statement that creates it.
struct TextIndex {
  const char* name;
  const char* create;
};

// The four indexes on the texts of songs, which a bulk import may build after its rows
// (deferred_indexes.h).
inline constexpr TextIndex kTextIndexes[] = {
    {"idx_songs_artist", "CREATE INDEX IF NOT EXISTS idx_songs_artist ON songs(artist);\n"},
    {"idx_songs_title", "CREATE INDEX IF NOT EXISTS idx_songs_title ON songs(title);\n"},
    {"idx_songs_artist_title",
     "CREATE INDEX IF NOT EXISTS idx_songs_artist_title ON songs(artist, title);\n"},
    {"idx_songs_filepath", "CREATE INDEX IF NOT EXISTS idx_songs_filepath ON songs(filepath);\n"},
};

// After them the other two of the six indexes, then the index on song_versions(song_id) that
// serves the default choice's per-song update.
inline constexpr const char* kCreateOtherIndexes =
    "CREATE INDEX IF NOT EXISTS idx_songs_version_group ON songs(version_group_id);\n"
    "CREATE INDEX IF NOT EXISTS idx_versions_group ON song_versions(version_group_id);\n"
    "CREATE INDEX IF NOT EXISTS idx_versions_song ON song_versions(song_id);\n";

inline constexpr const char* kCreateFts =
    R"(CREATE VIRTUAL TABLE IF NOT EXISTS songs_fts USING fts5(
    artist, title, filename, content='songs', content_rowid='id'
);
)";

inline constexpr const char* kCreateTriggers =
    R"(CREATE TRIGGER IF NOT EXISTS songs_ai AFTER INSERT ON songs BEGIN
    INSERT INTO songs_fts(rowid, artist, title, filename)
    VALUES (new.id, new.artist, new.title, new.filename);
END;
CREATE TRIGGER IF NOT EXISTS songs_ad AFTER DELETE ON songs BEGIN
    INSERT INTO songs_fts(songs_fts, rowid, artist, title, filename)
    VALUES ('delete', old.id, old.artist, old.title, old.filename);
END;
CREATE TRIGGER IF NOT EXISTS songs_au AFTER UPDATE OF artist, title, filename ON songs BEGIN
    INSERT INTO songs_fts(songs_fts, rowid, artist, title, filename)
    VALUES ('delete', old.id, old.artist, old.title, old.filename);
    INSERT INTO songs_fts(rowid, artist, title, filename)
    VALUES (new.id, new.artist, new.title, new.filename);
END;
)";

inline constexpr const char* kCreateBreakTracks = R"(CREATE TABLE IF NOT EXISTS break_tracks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    filepath TEXT NOT NULL UNIQUE,
    artist TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    format TEXT NOT NULL DEFAULT '',
    sort_order INTEGER NOT NULL DEFAULT 0
);
)";

// Regroups that imports owe (see owed_regroups.h): a key of artist and title, or NULL for both
// when the keys are not known and the whole table is to be regrouped.
inline constexpr const char* kCreateRegroupsOwed = R"(CREATE TABLE IF NOT EXISTS regroups_owed (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    artist TEXT,
    title TEXT
);
)";

} // namespace corvella::catalog::sql
