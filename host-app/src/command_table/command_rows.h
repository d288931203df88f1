// The command table's rows: one rows file per commands/ header that has commands, named after
// it (turn_commands_rows.cpp wires commands/turn_commands.h), each with the adder declared here
// that host_command_table calls to append the header's rows.
#pragma once

#include "corvella/host/command_table/command_row.h"
#include "corvella/host/commands/decided_on.h"
#include "corvella/host/state/stage.h"

#include <optional>
#include <string>

namespace corvella::host {

// The stage's playback as a caller saw it: "playing", "paused", "stopped" or "finished".
namespace arg {
inline constexpr char kPlayback[] = "playback";
inline constexpr char kOptionalPlayback[] = "optional playback";
using OptionalPlayback = Optional<Read<StagePlayback, kPlayback>, kOptionalPlayback>;
} // namespace arg

// What a call says it was decided on, from its optional "requestId", "betweenTurns" and
// "playback".
[[nodiscard]] inline commands::DecidedOn decided_on(std::optional<std::string> request_id,
                                                    std::optional<bool> between_turns,
                                                    std::optional<StagePlayback> playback) {
  return commands::DecidedOn{.request_id = std::move(request_id),
                             .between_turns = between_turns.value_or(false),
                             .playback = playback};
}

void add_rotation_views_rows(CommandTable& table);
void add_singer_commands_rows(CommandTable& table);
void add_turn_commands_rows(CommandTable& table);
void add_request_commands_rows(CommandTable& table);
void add_library_scan_rows(CommandTable& table);
void add_catalog_commands_rows(CommandTable& table);
void add_library_watcher_commands_rows(CommandTable& table);
void add_audio_commands_rows(CommandTable& table);
void add_break_track_commands_rows(CommandTable& table);
void add_lyrics_window_rows(CommandTable& table);
void add_relay_commands_rows(CommandTable& table);

} // namespace corvella::host
