// `SingerMessage`: the messages a singer's device sends to the relay, one tagged variant per case.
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
namespace singer_message {

// page and page_size are signed 64-bit and default to zero. BrowseLibraryForwarded repeats these
// three fields under the same keys.
struct BrowseLibrary {
  std::string query;
  std::int64_t page{};
  std::int64_t page_size{};
  friend bool operator==(const BrowseLibrary&, const BrowseLibrary&) = default;
};

// When a submit_request is a connection's first message, connection_name takes singer_name as the
// connection's name. singer_count and singer_names are separate fields, and nothing in this record
// ties the count to the list's length.
struct SubmitRequest {
  std::int64_t song_id{};
  std::string singer_name;
  std::uint32_t singer_count{};
  std::vector<std::string> singer_names;
  // The defaulted equality compares all four members, with singer_names compared element by
  // element.
  friend bool operator==(const SubmitRequest&, const SubmitRequest&) = default;
};

struct CancelRequest {
  std::string request_id;
  friend bool operator==(const CancelRequest&, const CancelRequest&) = default;
};

// PauseSelf, UnpauseSelf and SendApplause carry no fields. Each is written as its type alone, e.g.
// {"type":"send_applause"}.
struct PauseSelf {
  friend bool operator==(const PauseSelf&, const PauseSelf&) = default;
};

struct UnpauseSelf {
  friend bool operator==(const UnpauseSelf&, const UnpauseSelf&) = default;
};

struct SendApplause {
  friend bool operator==(const SendApplause&, const SendApplause&) = default;
};

// When this is a connection's first message, name is what connection_name returns for it, taking
// precedence over the other cases.
struct ConnectToShow {
  std::string name;
  friend bool operator==(const ConnectToShow&, const ConnectToShow&) = default;
};

// A default-built value holds accept false. The same shape with band_id is used for band invites.
struct RespondToGroupInvite {
  std::string request_id;
  bool accept = false;
  friend bool operator==(const RespondToGroupInvite&, const RespondToGroupInvite&) = default;
};

struct ProceedWithPartialGroup {
  std::string request_id;
  friend bool operator==(const ProceedWithPartialGroup&, const ProceedWithPartialGroup&) = default;
};

// members is a list of strings, and an empty list is a valid value.
struct CreateBand {
  std::string name;
  std::vector<std::string> members;
  friend bool operator==(const CreateBand&, const CreateBand&) = default;
};

struct RespondToBandInvite {
  std::string band_id;
  bool accept = false;
  friend bool operator==(const RespondToBandInvite&, const RespondToBandInvite&) = default;
};

struct LeaveBand {
  std::string band_id;
  friend bool operator==(const LeaveBand&, const LeaveBand&) = default;
};

// Holds a single string under the key "friend_id".
struct FindDuets {
  std::string friend_id;
  friend bool operator==(const FindDuets&, const FindDuets&) = default;
};

} // namespace singer_message

using SingerMessage = std::variant<
    singer_message::BrowseLibrary, singer_message::SubmitRequest, singer_message::CancelRequest,
    singer_message::PauseSelf, singer_message::UnpauseSelf, singer_message::SendApplause,
    singer_message::ConnectToShow, singer_message::RespondToGroupInvite,
    singer_message::ProceedWithPartialGroup, singer_message::CreateBand,
    singer_message::RespondToBandInvite, singer_message::LeaveBand, singer_message::FindDuets>;

// Reads either wire form. For example, ["browse_library","rock",1,20] and
// {"page":1,"type":"browse_library","query":"rock","page_size":20} both give
// BrowseLibrary{"rock",1,20}. On failure it returns the codec's json::Error.
[[nodiscard]] std::expected<SingerMessage, support::json::Error>
read_singer_message(std::string_view text);
// Writes compact JSON with "type" first and then the keys in Record order, e.g.
// CancelRequest{"r1"} becomes {"type":"cancel_request","request_id":"r1"}.
[[nodiscard]] std::string write_singer_message(const SingerMessage& message);

} // namespace corvella::relay

namespace corvella::support::json {

// The key order here is the wire order: ["browse_library", query, page, page_size].
template <> struct Record<relay::singer_message::BrowseLibrary> {
  static constexpr std::string_view name = "browse_library";
  static constexpr auto fields =
      std::make_tuple(field("query", &relay::singer_message::BrowseLibrary::query),
                      field("page", &relay::singer_message::BrowseLibrary::page),
                      field("page_size", &relay::singer_message::BrowseLibrary::page_size));
};

// Array form is ["submit_request", song_id, singer_name, singer_count, singer_names]. The host's
// new_request lists the same values with singer_name first, so the two arrays are not
// interchangeable.
template <> struct Record<relay::singer_message::SubmitRequest> {
  static constexpr std::string_view name = "submit_request";
  static constexpr auto fields =
      std::make_tuple(field("song_id", &relay::singer_message::SubmitRequest::song_id),
                      field("singer_name", &relay::singer_message::SubmitRequest::singer_name),
                      field("singer_count", &relay::singer_message::SubmitRequest::singer_count),
                      field("singer_names", &relay::singer_message::SubmitRequest::singer_names));
};

template <> struct Record<relay::singer_message::CancelRequest> {
  static constexpr std::string_view name = "cancel_request";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &relay::singer_message::CancelRequest::request_id));
};

// An empty tuple, so pause_self is read and written with no keys besides its type. The same holds
// for unpause_self and send_applause.
template <> struct Record<relay::singer_message::PauseSelf> {
  static constexpr std::string_view name = "pause_self";
  static constexpr auto fields = std::make_tuple();
};

template <> struct Record<relay::singer_message::UnpauseSelf> {
  static constexpr std::string_view name = "unpause_self";
  static constexpr auto fields = std::make_tuple();
};

template <> struct Record<relay::singer_message::SendApplause> {
  static constexpr std::string_view name = "send_applause";
  static constexpr auto fields = std::make_tuple();
};

template <> struct Record<relay::singer_message::ConnectToShow> {
  static constexpr std::string_view name = "connect_to_show";
  static constexpr auto fields =
      std::make_tuple(field("name", &relay::singer_message::ConnectToShow::name));
};

// Two keys in the order request_id, accept, so the array form is ["respond_to_group_invite",
// request_id, accept].
template <> struct Record<relay::singer_message::RespondToGroupInvite> {
  static constexpr std::string_view name = "respond_to_group_invite";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &relay::singer_message::RespondToGroupInvite::request_id),
                      field("accept", &relay::singer_message::RespondToGroupInvite::accept));
};

template <> struct Record<relay::singer_message::ProceedWithPartialGroup> {
  static constexpr std::string_view name = "proceed_with_partial_group";
  static constexpr auto fields = std::make_tuple(
      field("request_id", &relay::singer_message::ProceedWithPartialGroup::request_id));
};

// The array form is ["create_band", name, members], where members is itself a JSON array of
// strings.
template <> struct Record<relay::singer_message::CreateBand> {
  static constexpr std::string_view name = "create_band";
  static constexpr auto fields =
      std::make_tuple(field("name", &relay::singer_message::CreateBand::name),
                      field("members", &relay::singer_message::CreateBand::members));
};

template <> struct Record<relay::singer_message::RespondToBandInvite> {
  static constexpr std::string_view name = "respond_to_band_invite";
  static constexpr auto fields =
      std::make_tuple(field("band_id", &relay::singer_message::RespondToBandInvite::band_id),
                      field("accept", &relay::singer_message::RespondToBandInvite::accept));
};

template <> struct Record<relay::singer_message::LeaveBand> {
  static constexpr std::string_view name = "leave_band";
  static constexpr auto fields =
      std::make_tuple(field("band_id", &relay::singer_message::LeaveBand::band_id));
};

// One key, so the array form is ["find_duets", friend_id].
template <> struct Record<relay::singer_message::FindDuets> {
  static constexpr std::string_view name = "find_duets";
  static constexpr auto fields =
      std::make_tuple(field("friend_id", &relay::singer_message::FindDuets::friend_id));
};

} // namespace corvella::support::json
