// `HostMessage`: the messages a host sends to the relay, one tagged variant per case.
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
namespace host_message {

using RotationUpdate = announcement::RotationUpdate;
using SongPlaying = announcement::SongPlaying;
using SongCompleted = announcement::SongCompleted;
using LibraryResults = announcement::LibraryResults;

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

} // namespace host_message

using HostMessage = std::variant<host_message::RotationUpdate, host_message::SongPlaying,
                                 host_message::SongCompleted, host_message::RequestConfirmed,
                                 host_message::RequestRejected, host_message::LibraryResults>;

[[nodiscard]] std::expected<HostMessage, support::json::Error>
read_host_message(std::string_view text);
[[nodiscard]] std::string write_host_message(const HostMessage& message);

} // namespace corvella::relay

namespace corvella::support::json {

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

} // namespace corvella::support::json
