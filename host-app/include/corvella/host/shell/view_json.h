// The JSON forms of the host's result records: objects with their keys in field order, and the
// rich rotation's slots as objects tagged by "type". Only the dispatcher writes them.
#pragma once

#include "corvella/host/commands/turn_commands.h"
#include "corvella/host/commands/views.h"
#include "corvella/support/json_codec.h"

#include <string_view>
#include <tuple>

namespace corvella::support::json {

// Written as {"id":..,"name":..,"is_paused":..}. The key strings here are what the page reads, so
// renaming one changes what the page receives.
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

// No fields, so an empty slot is written as its tag alone, with nothing beside "type".
template <> struct Record<host::RichEmptyEntry> {
  // This name is the tag: the tagged codec below writes it as the value of "type" for an empty
  // slot.
  static constexpr std::string_view name = "Empty";
  static constexpr auto fields = std::make_tuple();
};

// Its seven keys follow "type" in this order. The singer ids and the singer names are written as
// two separate fields, not as pairs.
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
  // Writing and reading both go through the tagged helpers, so the tags on both sides are the
  // alternatives' Record names, "Empty" and "Occupied".
  static void write(Writer& w, const host::RichEntryView& v) { write_tagged(w, v); }
  static std::expected<host::RichEntryView, Error> read(const Value& v) {
    return read_tagged<host::RichEntryView>(v);
  }
};

// Each element of `entries` is written through the Codec above, so every slot in a round comes out
// as an object tagged by "type".
template <> struct Record<host::RichRoundView> {
  using V = host::RichRoundView;
  static constexpr std::string_view name = "RichRoundView";
  static constexpr auto fields =
      std::make_tuple(field("number", &V::number), field("entries", &V::entries));
};

// Rounds nest the round record, which nests the tagged slots: a rotation is written as three
// levels of objects.
template <> struct Record<host::RichRotationView> {
  using V = host::RichRotationView;
  static constexpr std::string_view name = "RichRotationView";
  static constexpr auto fields =
      std::make_tuple(field("rounds", &V::rounds), field("current_round", &V::current_round),
                      field("current_position", &V::current_position));
};

// `status` and `submitted_at` are written in whatever form their own codecs give.
template <> struct Record<host::HistoryEntryView> {
  using V = host::HistoryEntryView;
  static constexpr std::string_view name = "HistoryEntryView";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &V::request_id), field("song_id", &V::song_id),
                      field("song_title", &V::song_title), field("song_artist", &V::song_artist),
                      field("status", &V::status), field("submitted_at", &V::submitted_at));
};

// A commands record rather than a view, written with the same field-order rule as the views above.
template <> struct Record<host::commands::NowPlayingInfo> {
  using V = host::commands::NowPlayingInfo;
  static constexpr std::string_view name = "NowPlayingInfo";
  static constexpr auto fields =
      std::make_tuple(field("singer_names", &V::singer_names), field("song_title", &V::song_title),
                      field("song_artist", &V::song_artist), field("round", &V::round),
                      field("position", &V::position), field("is_group", &V::is_group),
                      field("has_file", &V::has_file));
};

} // namespace corvella::support::json
