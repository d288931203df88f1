// The host's own result records for the rotation and singer commands: owned copies built under
// the locks and written out as JSON by the dispatcher after the command returns. Identifiers are
// lower-case hyphenated UUID texts. Field order is the JSON key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace corvella::host {

struct SingerView {
  std::string id;
  std::string name; // the stored stage name, without a paused mark
  bool is_paused = false;
  friend bool operator==(const SingerView&, const SingerView&) = default;
};

struct SongInfoView {
  std::string filepath;
  std::string title;
  std::string artist;
  friend bool operator==(const SongInfoView&, const SongInfoView&) = default;
};

// Song id text to its song file, for the ids that have one.
using SongInfoBatch = std::map<std::string, SongInfoView>;

struct RichEmptyEntry {
  friend bool operator==(const RichEmptyEntry&, const RichEmptyEntry&) = default;
};

struct RichOccupiedEntry {
  std::string request_id;
  std::string song_id;
  std::string song_title;  // from the song-file map, else "Unknown Song"
  std::string song_artist; // from the song-file map, else empty
  std::vector<std::string> singer_ids;
  std::vector<std::string> singer_names; // as the engine's view gives them
  bool is_group = false;
  friend bool operator==(const RichOccupiedEntry&, const RichOccupiedEntry&) = default;
};

// Written as one object tagged by "type": {"type":"Empty"} or {"type":"Occupied", ...}.
using RichEntryView = std::variant<RichEmptyEntry, RichOccupiedEntry>;

struct RichRoundView {
  std::uint32_t number = 0;
  std::vector<RichEntryView> entries;
  friend bool operator==(const RichRoundView&, const RichRoundView&) = default;
};

struct RichRotationView {
  std::vector<RichRoundView> rounds;
  std::size_t current_round = 0;
  std::size_t current_position = 0;
  friend bool operator==(const RichRotationView&, const RichRotationView&) = default;
};

struct HistoryEntryView {
  std::string request_id;
  std::string song_id;
  std::string song_title;   // from the song-file map, else "Unknown Song"
  std::string song_artist;  // from the song-file map, else empty
  std::string status;       // "Queued", "Playing", "Completed" or "Cancelled"
  std::string submitted_at; // RFC 3339 with the offset "+00:00"
  friend bool operator==(const HistoryEntryView&, const HistoryEntryView&) = default;
};

} // namespace corvella::host
