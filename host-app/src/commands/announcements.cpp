/*
 * Turns the rotation session into relay messages and sends them to the host client when one is
 * connected. rotation_update_message flattens the rotation view into rounds of singer-name
 * strings, plus the current round, the current position and the playing flag. The maybe_ functions
 * lock the local-server state and send nothing when no host client is set.
 */
#include "corvella/host/commands/announcements.h"

#include "corvella/rotation/rotation_view.h"

#include <fmt/format.h>
#include <type_traits>

namespace corvella::host {

namespace {

relay::SingerRoundView singer_round(const rotation::RoundView& round) {
  relay::SingerRoundView out{.round = round.number, .singers = {}};
  for (const auto& entry : round.entries) {
    // Only occupied entries contribute, so empty slots drop out and an index in singers need not
    // match a position in the round; a slot whose singers are "A" and "B" becomes "A, B".
    if (const auto* slot = std::get_if<rotation::OccupiedView>(&entry)) {
      out.singers.push_back(fmt::format("{}", fmt::join(slot->singer_names, ", ")));
    }
  }
  return out;
}

} // namespace

relay::HostMessage rotation_update_message(const rotation::Session& session) {
  const rotation::RotationView view = rotation::get_rotation_view(session);
  relay::host_message::RotationUpdate update;
  for (const auto& round : view.rounds) {
    update.rounds.push_back(singer_round(round));
  }
  // current_round and current_position are narrowed to 32 bits for the message.
  update.current_round = static_cast<std::uint32_t>(view.current_round);
  update.current_position = static_cast<std::uint32_t>(view.current_position);
  update.is_playing = session.is_playing;
  return update;
}

void maybe_send(Guarded<LocalServerState>& local_server, relay::HostMessage message) {
  auto state = local_server.lock();
  if (state->host_client) {
    state->host_client->send(std::move(message));
  }
}

void maybe_broadcast_rotation(Guarded<LocalServerState>& local_server,
                              const rotation::Session& session) {
  auto state = local_server.lock();
  if (state->host_client) {
    // The update is built and sent while the local-server lock is held.
    state->host_client->send(rotation_update_message(session));
  }
}

void maybe_broadcast_request_confirmed(Guarded<LocalServerState>& local_server,
                                       std::string_view singer_name, std::uint32_t round,
                                       std::uint32_t position) {
  maybe_send(local_server,
             relay::host_message::RequestConfirmed{
                 .singer_name = std::string(singer_name), .round = round, .position = position});
}

} // namespace corvella::host
