// Turn advance: who sings next (`get_next_up`), start that turn (`start_playing`), and finish the
// turn on stage, sung (`complete_current`) or not (`cancel_current`). Only these three move the
// play pointer. All run under the owner's session lock; the command thread and the audio thread
// may call them in turn.
#pragma once

#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/rotation/models/session.h"
#include "corvella/support/json_codec.h"
#include "corvella/support/message_format.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::rotation {

// The next turn, as found from the play pointer.
struct NextSinger {
  RequestId request_id = RequestId::nil();
  SongId song_id = SongId::nil(); // a fresh random id when the slot's request is not in the session
  std::vector<SingerId> singer_ids;
  std::vector<std::string> stage_names; // present stage names, "Unknown" for unknown ids
  RoundNumber round = 0;
  std::size_t position = 0;
  bool is_group = false; // more than one singer id; guests are not counted
  friend bool operator==(const NextSinger&, const NextSinger&) = default;
};

enum class AdvanceError { NoSingerPlaying, NoMoreSingers };

// "no singer is currently playing" / "no more singers in the rotation".
[[nodiscard]] std::string_view message(AdvanceError error);

// The first slot from the play pointer on that is occupied, has a singer who is unknown or not
// paused, and whose request (when present) is queued or playing. Changes nothing.
[[nodiscard]] std::optional<NextSinger> get_next_up(const Session& session,
                                                    const Context& ctx = {});

// Starts the next-up turn: its request becomes playing, the pointer moves onto its slot and the
// session is marked playing. `NoMoreSingers`, with nothing changed, when there is no such turn.
[[nodiscard]] std::expected<NextSinger, AdvanceError> start_playing(Session& session,
                                                                    const Context& ctx = {});

// Completes the first playing request (map order): logs it as performed, vacates its slot and
// moves the pointer past it. `NoSingerPlaying`, with nothing changed, when none is playing.
[[nodiscard]] std::expected<void, AdvanceError> complete_current(Session& session,
                                                                 const Context& ctx = {});

// Ends the first playing request (map order) as not sung, for a turn whose song could not be
// played: it becomes cancelled and is not logged; its slot is vacated and the pointer moves past
// it as `complete_current` does. `NoSingerPlaying`, with nothing changed, when none is playing.
[[nodiscard]] std::expected<void, AdvanceError> cancel_current(Session& session);

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::NextSinger> {
  using N = corvella::rotation::NextSinger;
  static constexpr std::string_view name = "NextSinger";
  static constexpr auto fields = std::make_tuple(
      field("request_id", &N::request_id), field("song_id", &N::song_id),
      field("singer_ids", &N::singer_ids), field("stage_names", &N::stage_names),
      field("round", &N::round), field("position", &N::position), field("is_group", &N::is_group));
};
