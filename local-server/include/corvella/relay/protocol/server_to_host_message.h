// `ServerToHostMessage`: the messages the relay sends to every connected host, one tagged variant
// per case.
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
namespace server_to_host {

// Carries the same four values as the singer's submit_request, but with singer_name first. Its
// array form is ["new_request", singer_name, song_id, singer_count, singer_names], while a
// submit_request array starts with song_id.
struct NewRequest {
  std::string singer_name;
  std::int64_t song_id{};
  std::uint32_t singer_count{};
  std::vector<std::string> singer_names;
  // The defaulted equality compares every member, including each entry of singer_names in order.
  friend bool operator==(const NewRequest&, const NewRequest&) = default;
};

struct RequestCancelled {
  std::string request_id;
  friend bool operator==(const RequestCancelled&, const RequestCancelled&) = default;
};

// SingerConnected, SingerDisconnected, SingerPaused, SingerUnpaused and SingerDeparted each hold
// only a string under the key "name". On the wire only the type tells them apart, e.g.
// {"type":"singer_paused","name":"A"}.
struct SingerConnected {
  std::string name;
  friend bool operator==(const SingerConnected&, const SingerConnected&) = default;
};

struct SingerDisconnected {
  std::string name;
  friend bool operator==(const SingerDisconnected&, const SingerDisconnected&) = default;
};

struct SingerPaused {
  std::string name;
  friend bool operator==(const SingerPaused&, const SingerPaused&) = default;
};

struct SingerUnpaused {
  std::string name;
  friend bool operator==(const SingerUnpaused&, const SingerUnpaused&) = default;
};

// No fields: the wire form is just {"type":"applause_received"}.
struct ApplauseReceived {
  friend bool operator==(const ApplauseReceived&, const ApplauseReceived&) = default;
};

struct SingerDeparted {
  std::string name;
  friend bool operator==(const SingerDeparted&, const SingerDeparted&) = default;
};

// Holds the three values of a singer's browse_library (query, page, page_size) under the same
// keys, plus request_id and singer_name, which browse_library itself does not carry.
struct BrowseLibraryForwarded {
  std::string request_id;
  std::string singer_name;
  std::string query;
  std::int64_t page{};
  std::int64_t page_size{};
  friend bool operator==(const BrowseLibraryForwarded&, const BrowseLibraryForwarded&) = default;
};

} // namespace server_to_host

using ServerToHostMessage =
    std::variant<server_to_host::NewRequest, server_to_host::RequestCancelled,
                 server_to_host::SingerConnected, server_to_host::SingerDisconnected,
                 server_to_host::SingerPaused, server_to_host::SingerUnpaused,
                 server_to_host::ApplauseReceived, server_to_host::SingerDeparted,
                 server_to_host::BrowseLibraryForwarded>;

// Picks the case by matching the text's type name against each alternative's Record name. For
// example, {"name":"A","type":"singer_connected"} and ["singer_connected","A"] both give
// SingerConnected{"A"}. A text that does not read yields the codec's json::Error instead.
[[nodiscard]] std::expected<ServerToHostMessage, support::json::Error>
read_server_to_host_message(std::string_view text);
// Writes compact JSON with the type first and then the keys in Record order. For example,
// SingerDeparted{"A"} gives {"type":"singer_departed","name":"A"}.
[[nodiscard]] std::string write_server_to_host_message(const ServerToHostMessage& message);

} // namespace corvella::relay

namespace corvella::support::json {

// The tuple order is both the order keys are written in and each value's position in the array
// form. Reordering it changes what an array-form text means.
template <> struct Record<relay::server_to_host::NewRequest> {
  static constexpr std::string_view name = "new_request";
  static constexpr auto fields =
      std::make_tuple(field("singer_name", &relay::server_to_host::NewRequest::singer_name),
                      field("song_id", &relay::server_to_host::NewRequest::song_id),
                      field("singer_count", &relay::server_to_host::NewRequest::singer_count),
                      field("singer_names", &relay::server_to_host::NewRequest::singer_names));
};

template <> struct Record<relay::server_to_host::RequestCancelled> {
  static constexpr std::string_view name = "request_cancelled";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &relay::server_to_host::RequestCancelled::request_id));
};

template <> struct Record<relay::server_to_host::SingerConnected> {
  static constexpr std::string_view name = "singer_connected";
  static constexpr auto fields =
      std::make_tuple(field("name", &relay::server_to_host::SingerConnected::name));
};

template <> struct Record<relay::server_to_host::SingerDisconnected> {
  static constexpr std::string_view name = "singer_disconnected";
  static constexpr auto fields =
      std::make_tuple(field("name", &relay::server_to_host::SingerDisconnected::name));
};

template <> struct Record<relay::server_to_host::SingerPaused> {
  static constexpr std::string_view name = "singer_paused";
  static constexpr auto fields =
      std::make_tuple(field("name", &relay::server_to_host::SingerPaused::name));
};

template <> struct Record<relay::server_to_host::SingerUnpaused> {
  static constexpr std::string_view name = "singer_unpaused";
  static constexpr auto fields =
      std::make_tuple(field("name", &relay::server_to_host::SingerUnpaused::name));
};

// An empty tuple: nothing is read or written besides the type.
template <> struct Record<relay::server_to_host::ApplauseReceived> {
  static constexpr std::string_view name = "applause_received";
  static constexpr auto fields = std::make_tuple();
};

template <> struct Record<relay::server_to_host::SingerDeparted> {
  static constexpr std::string_view name = "singer_departed";
  static constexpr auto fields =
      std::make_tuple(field("name", &relay::server_to_host::SingerDeparted::name));
};

// Five values, so the array form has six elements: ["browse_library_forwarded", request_id,
// singer_name, query, page, page_size].
template <> struct Record<relay::server_to_host::BrowseLibraryForwarded> {
  static constexpr std::string_view name = "browse_library_forwarded";
  static constexpr auto fields = std::make_tuple(
      field("request_id", &relay::server_to_host::BrowseLibraryForwarded::request_id),
      field("singer_name", &relay::server_to_host::BrowseLibraryForwarded::singer_name),
      field("query", &relay::server_to_host::BrowseLibraryForwarded::query),
      field("page", &relay::server_to_host::BrowseLibraryForwarded::page),
      field("page_size", &relay::server_to_host::BrowseLibraryForwarded::page_size));
};

} // namespace corvella::support::json
