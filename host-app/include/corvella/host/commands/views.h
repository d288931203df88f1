// Folder commands/: the host commands, one header per group (singers, requests, turns, rotation
// views, audio, break tracks, catalog, library scan and watcher, lyrics window, relay): plain
// functions over the shared objects they take, which answer their result or an error text, and the
// announcements they send through the relay client. The command table's rows (src/command_table/)
// read their arguments and write their results. Above relay_client/, library/ and audio/.
//
// The host's own result records for the rotation and singer commands: owned copies built under
// the locks and written out as JSON by the dispatcher after the command returns. Identifiers are
// lower-case hyphenated UUID texts. Field order is the JSON key order; the rich rotation's slots
// are objects tagged by "type".
#pragma once

#include "corvella/support/json_codec.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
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

namespace corvella::support::json {

template <> struct Record<host::SingerView> {
  using V = host::SingerView;
  static constexpr std::string_view name = "SingerView";
  static constexpr auto fields = std::make_tuple(field("id", &V::id), field("name", &V::name),
                                                 field("is_paused", &V::is_paused));
};

template <> struct Record<host::SongInfoView> {
  using V = host::SongInfoView;
  static constexpr std::string_view name = "SongInfoView";
  static constexpr auto fields = std::make_tuple(
      field("filepath", &V::filepath), field("title", &V::title), field("artist", &V::artist));
};

template <> struct Record<host::RichEmptyEntry> {
  static constexpr std::string_view name = "Empty";
  static constexpr auto fields = std::make_tuple();
};

template <> struct Record<host::RichOccupiedEntry> {
  using V = host::RichOccupiedEntry;
  static constexpr std::string_view name = "Occupied";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &V::request_id), field("song_id", &V::song_id),
                      field("song_title", &V::song_title), field("song_artist", &V::song_artist),
                      field("singer_ids", &V::singer_ids), field("singer_names", &V::singer_names),
                      field("is_group", &V::is_group));
};

// {"type":"Empty"} or {"type":"Occupied", ...the entry's fields}.
template <> struct Codec<host::RichEntryView> {
  static void write(Writer& w, const host::RichEntryView& v) { write_tagged(w, v); }
  static std::expected<host::RichEntryView, Error> read(const Value& v) {
    return read_tagged<host::RichEntryView>(v);
  }
};

template <> struct Record<host::RichRoundView> {
  using V = host::RichRoundView;
  static constexpr std::string_view name = "RichRoundView";
  static constexpr auto fields =
      std::make_tuple(field("number", &V::number), field("entries", &V::entries));
};

template <> struct Record<host::RichRotationView> {
  using V = host::RichRotationView;
  static constexpr std::string_view name = "RichRotationView";
  static constexpr auto fields =
      std::make_tuple(field("rounds", &V::rounds), field("current_round", &V::current_round),
                      field("current_position", &V::current_position));
};

template <> struct Record<host::HistoryEntryView> {
  using V = host::HistoryEntryView;
  static constexpr std::string_view name = "HistoryEntryView";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &V::request_id), field("song_id", &V::song_id),
                      field("song_title", &V::song_title), field("song_artist", &V::song_artist),
                      field("status", &V::status), field("submitted_at", &V::submitted_at));
};

} // namespace corvella::support::json
