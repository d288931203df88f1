// `ServerToSingerMessage`: the messages the relay sends to every connected singer, one tagged
// variant per case.
//
// Each case is a record whose `name` is its wire name, with its fields in wire order. The wire
// form is one JSON text frame: written compact with "type" first; read with "type" anywhere
// (exactly once), or from the array form [name, fields...]. Plain values; any thread.
#pragma once

#include "corvella/relay/protocol/announcements.h"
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
namespace server_to_singer {

using RotationUpdate = announcement::RotationUpdate;
using SongPlaying = announcement::SongPlaying;
using SongCompleted = announcement::SongCompleted;
using LibraryResults = announcement::LibraryResults;

// Unlike the host's request_confirmed of the same wire name, this case has no singer_name. A
// singer gets only round and position, e.g. {"type":"request_confirmed","round":2,"position":3}.
struct RequestConfirmed {
  std::uint32_t round{};
  std::uint32_t position{};
  // The defaulted equality compares round, then position.
  friend bool operator==(const RequestConfirmed&, const RequestConfirmed&) = default;
};

// Holds only the reason, whereas the host's request_rejected of the same wire name also names the
// singer.
struct RequestRejected {
  std::string reason;
  friend bool operator==(const RequestRejected&, const RequestRejected&) = default;
};

struct SongUnavailable {
  std::string song_title;
  friend bool operator==(const SongUnavailable&, const SongUnavailable&) = default;
};

struct ShowConnected {
  std::string show_name;
  friend bool operator==(const ShowConnected&, const ShowConnected&) = default;
};

// auto_removal_minutes here and minutes_left in PauseExpiring are unsigned 32-bit minute counts
// that default to zero.
struct PauseConfirmed {
  std::uint32_t auto_removal_minutes{};
  friend bool operator==(const PauseConfirmed&, const PauseConfirmed&) = default;
};

struct PauseExpiring {
  std::uint32_t minutes_left{};
  friend bool operator==(const PauseExpiring&, const PauseExpiring&) = default;
};

struct RemovedFromQueue {
  std::string reason;
  friend bool operator==(const RemovedFromQueue&, const RemovedFromQueue&) = default;
};

// An unsigned 32-bit count that defaults to zero, written under the key "count".
struct ApplauseCount {
  std::uint32_t count{};
  friend bool operator==(const ApplauseCount&, const ApplauseCount&) = default;
};

// GroupInvite and GroupProceedingWithoutYou both name the song by title. Only the invite carries a
// request_id and the requestor's name.
struct GroupInvite {
  std::string request_id;
  std::string song_title;
  std::string requestor_name;
  friend bool operator==(const GroupInvite&, const GroupInvite&) = default;
};

struct GroupProceedingWithoutYou {
  std::string song_title;
  friend bool operator==(const GroupProceedingWithoutYou&,
                         const GroupProceedingWithoutYou&) = default;
};

// All three fields are strings. band_id is the same key that the singer's respond_to_band_invite
// and leave_band messages carry.
struct BandInvite {
  std::string band_id;
  std::string band_name;
  std::string creator_name;
  friend bool operator==(const BandInvite&, const BandInvite&) = default;
};

// A list of the same SingerSongView type that LibraryResults uses for a page of results. An empty
// list is a valid value.
struct DuetSuggestions {
  std::vector<SingerSongView> suggestions;
  friend bool operator==(const DuetSuggestions&, const DuetSuggestions&) = default;
};

} // namespace server_to_singer

using ServerToSingerMessage =
    std::variant<server_to_singer::RotationUpdate, server_to_singer::RequestConfirmed,
                 server_to_singer::RequestRejected, server_to_singer::SongUnavailable,
                 server_to_singer::LibraryResults, server_to_singer::SongPlaying,
                 server_to_singer::SongCompleted, server_to_singer::ShowConnected,
                 server_to_singer::PauseConfirmed, server_to_singer::PauseExpiring,
                 server_to_singer::RemovedFromQueue, server_to_singer::ApplauseCount,
                 server_to_singer::GroupInvite, server_to_singer::GroupProceedingWithoutYou,
                 server_to_singer::BandInvite, server_to_singer::DuetSuggestions>;

// The wire names request_confirmed and request_rejected also exist in HostMessage. Which record a
// text is read into depends on the function called, since this one matches names only against this
// variant's records. For example, ["request_rejected","full"] gives
// server_to_singer::RequestRejected{"full"}.
[[nodiscard]] std::expected<ServerToSingerMessage, support::json::Error>
read_server_to_singer_message(std::string_view text);
// Writes compact JSON with the type first, e.g. ApplauseCount{5} becomes
// {"type":"applause_count","count":5}.
[[nodiscard]] std::string write_server_to_singer_message(const ServerToSingerMessage& message);

} // namespace corvella::relay

namespace corvella::support::json {

// This variant's request_confirmed has two values, so its array form is ["request_confirmed",
// round, position], where the host's form has three.
template <> struct Record<relay::server_to_singer::RequestConfirmed> {
  static constexpr std::string_view name = "request_confirmed";
  static constexpr auto fields =
      std::make_tuple(field("round", &relay::server_to_singer::RequestConfirmed::round),
                      field("position", &relay::server_to_singer::RequestConfirmed::position));
};

template <> struct Record<relay::server_to_singer::RequestRejected> {
  static constexpr std::string_view name = "request_rejected";
  static constexpr auto fields =
      std::make_tuple(field("reason", &relay::server_to_singer::RequestRejected::reason));
};

template <> struct Record<relay::server_to_singer::SongUnavailable> {
  static constexpr std::string_view name = "song_unavailable";
  static constexpr auto fields =
      std::make_tuple(field("song_title", &relay::server_to_singer::SongUnavailable::song_title));
};

template <> struct Record<relay::server_to_singer::ShowConnected> {
  static constexpr std::string_view name = "show_connected";
  static constexpr auto fields =
      std::make_tuple(field("show_name", &relay::server_to_singer::ShowConnected::show_name));
};

template <> struct Record<relay::server_to_singer::PauseConfirmed> {
  static constexpr std::string_view name = "pause_confirmed";
  // One key, so the array form is ["pause_confirmed", auto_removal_minutes].
  static constexpr auto fields = std::make_tuple(field(
      "auto_removal_minutes", &relay::server_to_singer::PauseConfirmed::auto_removal_minutes));
};

template <> struct Record<relay::server_to_singer::PauseExpiring> {
  static constexpr std::string_view name = "pause_expiring";
  static constexpr auto fields =
      std::make_tuple(field("minutes_left", &relay::server_to_singer::PauseExpiring::minutes_left));
};

template <> struct Record<relay::server_to_singer::RemovedFromQueue> {
  static constexpr std::string_view name = "removed_from_queue";
  static constexpr auto fields =
      std::make_tuple(field("reason", &relay::server_to_singer::RemovedFromQueue::reason));
};

template <> struct Record<relay::server_to_singer::ApplauseCount> {
  static constexpr std::string_view name = "applause_count";
  static constexpr auto fields =
      std::make_tuple(field("count", &relay::server_to_singer::ApplauseCount::count));
};

// Array order is request_id, song_title, requestor_name. Swapping entries here changes which array
// value lands in which field.
template <> struct Record<relay::server_to_singer::GroupInvite> {
  static constexpr std::string_view name = "group_invite";
  static constexpr auto fields = std::make_tuple(
      field("request_id", &relay::server_to_singer::GroupInvite::request_id),
      field("song_title", &relay::server_to_singer::GroupInvite::song_title),
      field("requestor_name", &relay::server_to_singer::GroupInvite::requestor_name));
};

template <> struct Record<relay::server_to_singer::GroupProceedingWithoutYou> {
  static constexpr std::string_view name = "group_proceeding_without_you";
  static constexpr auto fields = std::make_tuple(
      field("song_title", &relay::server_to_singer::GroupProceedingWithoutYou::song_title));
};

// Array order is band_id, band_name, creator_name.
template <> struct Record<relay::server_to_singer::BandInvite> {
  static constexpr std::string_view name = "band_invite";
  static constexpr auto fields =
      std::make_tuple(field("band_id", &relay::server_to_singer::BandInvite::band_id),
                      field("band_name", &relay::server_to_singer::BandInvite::band_name),
                      field("creator_name", &relay::server_to_singer::BandInvite::creator_name));
};

// The one value is the whole suggestion list, so the array form is ["duet_suggestions", [...]].
template <> struct Record<relay::server_to_singer::DuetSuggestions> {
  static constexpr std::string_view name = "duet_suggestions";
  static constexpr auto fields =
      std::make_tuple(field("suggestions", &relay::server_to_singer::DuetSuggestions::suggestions));
};

} // namespace corvella::support::json
