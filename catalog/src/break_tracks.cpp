/*
 * Finds music files for the break playlist and stores that playlist in the `break_tracks` table. A
 * scan walks the folder, keeps regular files whose extension is listed, and describes them in
 * parallel. `add_scanned_tracks` appends the new ones to a playlist, `save_playlist` replaces the
 * stored rows with the playlist in order, and `load_playlist` reads them back by sort_order.
 */
#include "corvella/catalog/break_tracks.h"

#include "corvella/catalog/directory_walk.h"
#include "corvella/catalog/statement.h"
#include "corvella/support/file_name.h"
#include "corvella/support/utf8.h"
#include "parallel_map.h"
#include "path_text.h"
#include "transaction.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace corvella::catalog {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 5> kMusicExtensions = {"mp3", "wav", "m4a", "ogg", "flac"};
constexpr std::string_view kSeparator = " - ";
constexpr std::string_view kUnknownArtist = "Unknown Artist";

constexpr std::string_view kLoadSql = "SELECT filepath, artist, title, format\n"
                                      "           FROM break_tracks\n"
                                      "           ORDER BY sort_order ASC";
constexpr std::string_view kInsertSql =
    "INSERT INTO break_tracks (filepath, artist, title, format, sort_order)\n"
    "               VALUES (?, ?, ?, ?, ?)";

bool is_music_extension(std::string_view extension) {
  for (std::string_view known : kMusicExtensions) {
    if (known == extension) {
      return true;
    }
  }
  return false;
}

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

SongEntry describe_music_file(const fs::path& path, const std::string& extension) {
  SongEntry entry;
  const std::string stem =
      support::utf8_lossy(support::stem_of(support::file_name_of(path.native())));
  // Splits at the last " - ", so "A - B - C" gives artist "A - B" and title "C"; a stem without
  // one gets the unknown-artist name and the whole stem as its title.
  if (const auto at = stem.rfind(kSeparator); at != std::string::npos) {
    entry.artist = stem.substr(0, at);
    entry.title = stem.substr(at + kSeparator.size());
  } else {
    entry.artist = std::string(kUnknownArtist);
    entry.title = stem;
  }
  entry.filename = detail::file_name_text(path);
  entry.filepath = detail::path_text(path);
  // The stored format is the extension in upper case, so "flac" becomes "FLAC"; only ASCII letters
  // change.
  entry.format = ascii_upper(extension);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // A size that cannot be read is recorded as 0 rather than failing the scan.
  entry.file_size = ec ? 0 : static_cast<std::int64_t>(size);
  return entry;
}

std::expected<void, CatalogError> insert_tracks(Connection& db,
                                                const std::vector<BreakTrack>& tracks) {
  // A fresh statement rather than a kept one; `run_with` resets and rebinds it for each track.
  auto insert = Statement::prepare(db, kInsertSql);
  if (!insert) {
    return std::unexpected(insert.error());
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const BreakTrack& t = tracks[i];
    // sort_order is the track's index, so loading by sort_order restores this order; the first
    // failing insert ends the loop with its error.
    if (auto r =
            insert->run_with(t.filepath, t.artist, t.title, t.format, static_cast<std::int64_t>(i));
        !r) {
      return r;
    }
  }
  return {};
}

} // namespace

std::expected<std::vector<SongEntry>, CatalogError> scan_break_tracks(const fs::path& folder,
                                                                      std::size_t threads) {
  struct Found {
    fs::path path;
    std::string extension;
  };
  std::vector<Found> found;
  // The walk runs on this thread and only collects candidates; reading names and sizes is left to
  // the parallel step.
  walk_directory(folder, [&](const WalkEntry& entry) {
    if (entry.kind != EntryKind::RegularFile) {
      return;
    }
    std::string extension = detail::lower_extension(entry.path);
    if (is_music_extension(extension)) {
      found.push_back({entry.path, std::move(extension)});
    }
  });
  return detail::parallel_map<SongEntry>(
      std::span<const Found>(found), threads,
      [](const Found& f) { return describe_music_file(f.path, f.extension); });
}

BreakTrack break_track_from_entry(const SongEntry& entry) {
  return BreakTrack{entry.filepath, entry.artist, entry.title, entry.format};
}

std::vector<BreakTrack> add_scanned_tracks(BreakTrackPlaylist& playlist,
                                           const std::vector<SongEntry>& entries) {
  // One set of the listed paths, so each entry is checked in constant time (a scan of a big
  // folder into a big playlist stays linear).
  std::unordered_set<std::string> listed;
  listed.reserve(playlist.tracks.size() + entries.size());
  for (const BreakTrack& track : playlist.tracks) {
    listed.insert(track.filepath);
  }
  std::vector<BreakTrack> added;
  for (const SongEntry& entry : entries) {
    // Inserting into the set both checks and records the path, so a path listed twice in `entries`
    // is added once, at its first place.
    if (listed.insert(entry.filepath).second) {
      added.push_back(break_track_from_entry(entry));
    }
  }
  // The new tracks go to the end in entry order, and the same list is returned.
  playlist.tracks.insert(playlist.tracks.end(), added.begin(), added.end());
  return added;
}

std::expected<BreakTrackPlaylist, CatalogError> load_playlist(Connection& db) {
  auto select = Statement::prepare(db, kLoadSql);
  if (!select) {
    return std::unexpected(select.error());
  }
  BreakTrackPlaylist playlist;
  playlist.tracks = collect_rows<BreakTrack>(*select, [](const Statement& row) {
    auto filepath = row.text_at(0);
    auto artist = row.text_at(1);
    auto title = row.text_at(2);
    auto format = row.text_at(3);
    // A row with any column that is not text is left out of the playlist.
    if (!filepath || !artist || !title || !format) {
      return std::optional<BreakTrack>{};
    }
    return std::optional<BreakTrack>{BreakTrack{std::move(*filepath), std::move(*artist),
                                                std::move(*title), std::move(*format)}};
  });
  return playlist;
}

std::expected<void, CatalogError> save_playlist(Connection& db,
                                                const BreakTrackPlaylist& playlist) {
  return in_transaction(db, "BEGIN", [&]() -> std::expected<void, CatalogError> {
    // Clears every stored row, then writes the playlist afresh, both inside the transaction
    // `in_transaction` opens with BEGIN.
    if (auto cleared = db.exec("DELETE FROM break_tracks"); !cleared) {
      return cleared;
    }
    return insert_tracks(db, playlist.tracks);
  });
}

} // namespace corvella::catalog
