/*
 * Appends the break-music and end-of-song rows to the command table. Each row binds a command name
 * and its argument keys to a call into the break-track commands on the shared break-track state.
 * Only the folder scan runs asynchronously; every other row answers inline. Rows go in at the end
 * in this order, which is the order command_names reports, and the dispatcher asserts that every
 * name is unique.
 */
#include "command_rows.h"
#include "corvella/host/commands/break_track_commands.h"

#include <cstdint>
#include <expected>
#include <string>

namespace corvella::host {

namespace {

using Done = std::expected<void, std::string>;

// A string literal cannot be a template argument, so the name that Read carries is held in this
// constant array.
inline constexpr char kBreakTrack[] = "BreakTrack";
// A track: an object with the four text members, or an array of four texts in field order.
using Track = arg::Read<catalog::BreakTrack, kBreakTrack>;

} // namespace

void add_break_track_commands_rows(CommandTable& t) {
  using std::string;
  // A big folder takes a while to walk and save: off the main thread, answered when done.
  t.push_back(async_command<arg::Text>(
      "scan_break_tracks_cmd", {"libraryPath"}, [](Ctx c, const string& folder) {
        // The folder walk in scan_break_tracks_cmd happens before the break-track lock is taken,
        // so other break-track rows wait only while the results are added and saved.
        return commands::scan_break_tracks_cmd(c.state.break_tracks, folder);
      }));
  t.push_back(sync_command("get_break_track_playlist", {}, [](Ctx c) {
    return commands::get_break_track_playlist(c.state.break_tracks);
  }));
  t.push_back(sync_command<Track>("add_break_track", {"track"}, [](Ctx c, catalog::BreakTrack tr) {
    // The parsed track is moved on to add_break_track, which takes it by value.
    return commands::add_break_track(c.state.break_tracks, std::move(tr));
  }));
  t.push_back(
      sync_command<arg::Usize>("remove_break_track", {"index"}, [](Ctx c, std::uint64_t index) {
        // The index arrives as an unsigned 64-bit value; remove_break_track answers an error for
        // any index at or past the end.
        return commands::remove_break_track(c.state.break_tracks, index);
      }));
  t.push_back(sync_command<arg::Usize, arg::Usize>(
      "move_break_track", {"from", "to"}, [](Ctx c, std::uint64_t from, std::uint64_t to) {
        // If from or to is out of range, the order stays the same, but the playlist is still saved
        // and the call answers success.
        return commands::move_break_track(c.state.break_tracks, from, to);
      }));
  t.push_back(sync_command("shuffle_break_tracks", {}, [](Ctx c) {
    return commands::shuffle_break_tracks(c.state.break_tracks);
  }));
  t.push_back(sync_command("play_break_track", {}, [](Ctx c) {
    // The session is dereferenced, so it must be set before this row is called.
    return commands::play_break_track(*c.state.session, c.state.audio, c.state.break_tracks);
  }));
  t.push_back(sync_command("get_completion_mode", {}, [](Ctx c) {
    return commands::get_completion_mode(c.state.break_tracks);
  }));
  t.push_back(sync_command<arg::Text>("set_completion_mode", {"mode"},
                                      [](Ctx c, const string& mode) -> Done {
                                        // set_completion_mode returns nothing, so success is
                                        // returned explicitly; any text other than its two known
                                        // mode names stores Silence.
                                        commands::set_completion_mode(c.state.break_tracks, mode);
                                        return {};
                                      }));
  t.push_back(sync_command("get_auto_advance_delay", {}, [](Ctx c) {
    return commands::get_auto_advance_delay(c.state.break_tracks);
  }));
  t.push_back(sync_command<arg::F64>(
      "set_auto_advance_delay", {"delaySecs"}, [](Ctx c, double seconds) -> Done {
        // The delay is stored exactly as sent, zero or negative included, and the call always
        // answers success.
        commands::set_auto_advance_delay(c.state.break_tracks, seconds);
        return {};
      }));
}

} // namespace corvella::host
