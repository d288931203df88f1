// Show announcements: the four cases that a host sends and the relay passes on to every singer
// with the same fields, so both message types hold the one definition (`HostMessage` and
// `ServerToSingerMessage` each list them among their cases). Plain values; any thread.
#pragma once

#include "corvella/relay/protocol/views.h"
#include "corvella/support/json_codec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace corvella::relay::announcement {

// A snapshot of the whole rotation: every round's view plus the current round and position. A
// default-built update has both positions at zero and is_playing false.
struct RotationUpdate {
  std::vector<SingerRoundView> rounds;
  std::uint32_t current_round{};
  std::uint32_t current_position{};
  bool is_playing = false;
  // The defaulted equality compares members in declaration order and vectors element by element,
  // so two updates differ if any single round view differs.
  friend bool operator==(const RotationUpdate&, const RotationUpdate&) = default;
};

struct SongPlaying {
  std::string singer_name;
  std::string song_title;
  std::uint32_t round{};
  friend bool operator==(const SongPlaying&, const SongPlaying&) = default;
};

struct SongCompleted {
  friend bool operator==(const SongCompleted&, const SongCompleted&) = default;
};

// Answers a library browse with one page of song views plus total_count, page and has_more.
// total_count and page are signed 64-bit, like the page fields of the singer's browse_library.
struct LibraryResults {
  std::string request_id;
  std::vector<SingerSongView> songs;
  std::int64_t total_count{};
  std::int64_t page{};
  bool has_more = false;
  friend bool operator==(const LibraryResults&, const LibraryResults&) = default;
};

} // namespace corvella::relay::announcement

namespace corvella::support::json {

// The key order here is the wire order. The array form of an update is therefore
// ["rotation_update", rounds, current_round, current_position, is_playing].
template <> struct Record<relay::announcement::RotationUpdate> {
  static constexpr std::string_view name = "rotation_update";
  static constexpr auto fields = std::make_tuple(
      field("rounds", &relay::announcement::RotationUpdate::rounds),
      field("current_round", &relay::announcement::RotationUpdate::current_round),
      field("current_position", &relay::announcement::RotationUpdate::current_position),
      field("is_playing", &relay::announcement::RotationUpdate::is_playing));
};

template <> struct Record<relay::announcement::SongPlaying> {
  static constexpr std::string_view name = "song_playing";
  static constexpr auto fields =
      std::make_tuple(field("singer_name", &relay::announcement::SongPlaying::singer_name),
                      field("song_title", &relay::announcement::SongPlaying::song_title),
                      field("round", &relay::announcement::SongPlaying::round));
};

template <> struct Record<relay::announcement::SongCompleted> {
  static constexpr std::string_view name = "song_completed";
  // An empty tuple, so the record reads and writes no keys besides its type. The wire form is
  // {"type":"song_completed"}, or ["song_completed"] in array form.
  static constexpr auto fields = std::make_tuple();
};

// Five values, so the array form of library_results has six elements, with the name first.
template <> struct Record<relay::announcement::LibraryResults> {
  static constexpr std::string_view name = "library_results";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &relay::announcement::LibraryResults::request_id),
                      field("songs", &relay::announcement::LibraryResults::songs),
                      field("total_count", &relay::announcement::LibraryResults::total_count),
                      field("page", &relay::announcement::LibraryResults::page),
                      field("has_more", &relay::announcement::LibraryResults::has_more));
};

} // namespace corvella::support::json
