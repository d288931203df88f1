/*
 * Handles singer and host messages for the relay. It names a connection from its first message,
 * says which audience each singer message reaches, and applies each singer message to the shared
 * ServerState. It also turns each host message into the form the singers receive. `Overloaded`
 * lets `std::visit` take one lambda per alternative, and the `OneOf` concepts group alternatives
 * so that `audience_of` covers a whole group with one lambda. Requests go on to the host channel,
 * pauses and applause change the state, and the group and band messages are logged and dropped.
 */
#include "corvella/relay/message_handling.h"

#include "corvella/support/log.h"

#include <concepts>
#include <fmt/format.h>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvella::relay {
namespace {

namespace in = singer_message;
namespace out = server_to_host;

// Inherits every lambda and brings all their call operators into one overload set, so `std::visit`
// calls the lambda whose parameter matches the held alternative.
template <class... F> struct Overloaded : F... { using F::operator()...; };

// True only when M is exactly one of Ms; the fold uses `same_as`, so conversions never match.
template <class M, class... Ms>
concept OneOf = (std::same_as<M, Ms> || ...);

// The singer messages that reach the hosts alone.
template <class M>
concept ForwardedToHosts = OneOf<M, in::BrowseLibrary, in::SubmitRequest, in::CancelRequest,
                                 in::PauseSelf, in::UnpauseSelf>;

// The naming and social messages: they publish nothing.
template <class M>
concept PublishesNothing =
    OneOf<M, in::ConnectToShow, in::RespondToGroupInvite, in::ProceedWithPartialGroup,
          in::CreateBand, in::RespondToBandInvite, in::LeaveBand, in::FindDuets>;

void ignore_social(const std::string& name) {
  support::log_debug(fmt::format("Social message from {} ignored in local fallback mode", name));
}

} // namespace

// Only ConnectToShow and SubmitRequest carry a name; any other first message, such as
// BrowseLibrary, yields "anonymous". The returned name is not checked, so an empty one passes
// through.
std::string connection_name(const SingerMessage& first) {
  if (const auto* m = std::get_if<in::ConnectToShow>(&first)) {
    return m->name;
  }
  if (const auto* m = std::get_if<in::SubmitRequest>(&first)) {
    return m->singer_name;
  }
  return "anonymous";
}

Audience audience_of(const SingerMessage& message) {
  // Every message is in one group, so a new message cannot go without an audience.
  return std::visit(Overloaded{
                        [](const in::SendApplause&) {
                          // SendApplause is in neither concept, so it gets its own overload and
                          // the one Audience with both flags set.
                          return Audience{true, true};
                        },
                        [](const ForwardedToHosts auto&) {
                          return Audience{true, false};
                        },
                        [](const PublishesNothing auto&) { return Audience{}; },
                    },
                    message);
}

// The message is taken by value so the lambdas can move its strings into the outgoing host
// messages. BrowseLibrary is the only one given a fresh request id from the state. ConnectToShow
// does nothing here beyond what connection_name already read. The count returned by add_applause
// is dropped because add_applause publishes it itself.
void handle_singer_message(ServerState& state, const std::string& name, SingerMessage message) {
  std::visit(Overloaded{
                 [&](in::BrowseLibrary& m) {
                   state.send_to_host(out::BrowseLibraryForwarded{
                       state.new_request_id(), name, std::move(m.query), m.page, m.page_size});
                 },
                 [&](in::SubmitRequest& m) {
                   state.send_to_host(
                       out::NewRequest{name, m.song_id, m.singer_count, std::move(m.singer_names)});
                 },
                 [&](in::CancelRequest& m) {
                   state.send_to_host(out::RequestCancelled{std::move(m.request_id)});
                 },
                 [&](in::PauseSelf&) { state.set_singer_paused(name, true); },
                 [&](in::UnpauseSelf&) { state.set_singer_paused(name, false); },
                 [&](in::SendApplause&) { static_cast<void>(state.add_applause()); },
                 [&](in::ConnectToShow&) {},
                 [&](in::RespondToGroupInvite&) { ignore_social(name); },
                 [&](in::ProceedWithPartialGroup&) { ignore_social(name); },
                 [&](in::CreateBand&) { ignore_social(name); },
                 [&](in::RespondToBandInvite&) { ignore_social(name); },
                 [&](in::LeaveBand&) { ignore_social(name); },
                 [&](in::FindDuets&) { ignore_social(name); },
             },
             message);
}

// Taken by value so each lambda can move fields out. RotationUpdate, SongPlaying, SongCompleted
// and LibraryResults convert straight into ServerToSingerMessage. RequestConfirmed and
// RequestRejected are rebuilt from their fields in the singer form.
ServerToSingerMessage singer_message_for(HostMessage message) {
  namespace h = host_message;
  namespace s = server_to_singer;
  return std::visit(Overloaded{
                        // Announcements pass on unchanged.
                        [](h::RotationUpdate& m) -> ServerToSingerMessage { return std::move(m); },
                        [](h::SongPlaying& m) -> ServerToSingerMessage { return std::move(m); },
                        [](h::SongCompleted& m) -> ServerToSingerMessage { return m; },
                        [](h::RequestConfirmed& m) -> ServerToSingerMessage {
                          return s::RequestConfirmed{m.round, m.position};
                        },
                        [](h::RequestRejected& m) -> ServerToSingerMessage {
                          return s::RequestRejected{std::move(m.reason)};
                        },
                        [](h::LibraryResults& m) -> ServerToSingerMessage {
                          // Every phone receives the page alike; the browse's id is not passed on.
                          m.request_id.clear();
                          return std::move(m);
                        },
                    },
                    message);
}

} // namespace corvella::relay
