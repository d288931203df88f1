// `HostMessage`: the messages a host sends to the relay, one tagged variant per case.
//
// Each case is a record whose `name` is its wire name, with its fields in wire order. The wire
// form is one JSON text frame: written compact with "type" first; read with "type" anywhere
// (exactly once), or from the array form [name, fields...]. Plain values; any thread.
#pragma once

#include "corvella/relay/protocol/views.h"
#include "corvella/support/json_codec.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace corvella::relay {
namespace host_message {

struct RotationUpdate {
  std::vector<SingerRoundView> rounds;
  std::uint32_t current_round{};
  std::uint32_t current_position{};
  bool is_playing = false;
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

struct RequestConfirmed {
  std::string singer_name;
  std::uint32_t round{};
  std::uint32_t position{};
  friend bool operator==(const RequestConfirmed&, const RequestConfirmed&) = default;
};

struct RequestRejected {
  std::string singer_name;
  std::string reason;
  friend bool operator==(const RequestRejected&, const RequestRejected&) = default;
};

struct LibraryResults {
  std::string request_id;
  std::vector<SingerSongView> songs;
  std::int64_t total_count{};
  std::int64_t page{};
  bool has_more = false;
  friend bool operator==(const LibraryResults&, const LibraryResults&) = default;
};

} // namespace host_message

using HostMessage = std::variant<host_message::RotationUpdate, host_message::SongPlaying,
                                 host_message::SongCompleted, host_message::RequestConfirmed,
                                 host_message::RequestRejected, host_message::LibraryResults>;

[[nodiscard]] std::expected<HostMessage, support::json::Error>
read_host_message(std::string_view text);
[[nodiscard]] std::string write_host_message(const HostMessage& message);

} // namespace corvella::relay

namespace corvella::support::json {

template <> struct Record<relay::host_message::RotationUpdate> {
  static constexpr std::string_view name = "rotation_update";
  static constexpr auto fields = std::make_tuple(
      field("rounds", &relay::host_message::RotationUpdate::rounds),
      field("current_round", &relay::host_message::RotationUpdate::current_round),
      field("current_position", &relay::host_message::RotationUpdate::current_position),
      field("is_playing", &relay::host_message::RotationUpdate::is_playing));
};

template <> struct Record<relay::host_message::SongPlaying> {
  static constexpr std::string_view name = "song_playing";
  static constexpr auto fields =
      std::make_tuple(field("singer_name", &relay::host_message::SongPlaying::singer_name),
                      field("song_title", &relay::host_message::SongPlaying::song_title),
                      field("round", &relay::host_message::SongPlaying::round));
};

template <> struct Record<relay::host_message::SongCompleted> {
  static constexpr std::string_view name = "song_completed";
  static constexpr auto fields = std::make_tuple();
};

template <> struct Record<relay::host_message::RequestConfirmed> {
  static constexpr std::string_view name = "request_confirmed";
  static constexpr auto fields =
      std::make_tuple(field("singer_name", &relay::host_message::RequestConfirmed::singer_name),
                      field("round", &relay::host_message::RequestConfirmed::round),
                      field("position", &relay::host_message::RequestConfirmed::position));
};

template <> struct Record<relay::host_message::RequestRejected> {
  static constexpr std::string_view name = "request_rejected";
  static constexpr auto fields =
      std::make_tuple(field("singer_name", &relay::host_message::RequestRejected::singer_name),
                      field("reason", &relay::host_message::RequestRejected::reason));
};

template <> struct Record<relay::host_message::LibraryResults> {
  static constexpr std::string_view name = "library_results";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &relay::host_message::LibraryResults::request_id),
                      field("songs", &relay::host_message::LibraryResults::songs),
                      field("total_count", &relay::host_message::LibraryResults::total_count),
                      field("page", &relay::host_message::LibraryResults::page),
                      field("has_more", &relay::host_message::LibraryResults::has_more));
};

} // namespace corvella::support::json
