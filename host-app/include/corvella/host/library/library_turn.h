// The library's turn: one library job at a time in this process, in the order the jobs were asked
// for. A job is a scan's import with the change of folder that ends it, or the change of folder
// of a watcher's start. So an import never writes for a folder while the stored paths move to
// another, two changes of folder never cross, and the folder asked for last is the library folder
// once they are done.
//
// A job takes its ticket when it is asked for, gets ready (a scan walks its folder), then waits
// for its turn: until every job asked before it has ended (a start sets its watch up in its turn). A change of
// folder that has not begun its turn when a later one is asked for gives way to it: its wait ends
// with the text of `superseded_error`, and it changes nothing. A job that has to wait says so to
// every window with "library-waiting" first. Any thread; the line of tickets is behind a mutex of
// its own, taken only for a moment and never while another lock is held.
#pragma once

#include "corvella/host/platform/app_handle.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace corvella::host {

enum class LibraryJob { Scan, FolderChange };

namespace detail {
struct LibraryPlace;
}

class LibraryTurn;

// A job's place in the line; leaves it when dropped. Move-only.
class LibraryTicket {
public:
  explicit LibraryTicket(std::shared_ptr<detail::LibraryPlace> place);
  LibraryTicket(LibraryTicket&&) noexcept = default;
  LibraryTicket& operator=(LibraryTicket&&) = delete;
  ~LibraryTicket();

private:
  friend std::expected<LibraryTurn, std::string> wait_for_library_turn(AppHandle, LibraryTicket);
  std::shared_ptr<detail::LibraryPlace> place_;
};

// The turn of a job, held until released or dropped. Move-only.
class LibraryTurn {
public:
  explicit LibraryTurn(std::shared_ptr<detail::LibraryPlace> place);
  LibraryTurn(LibraryTurn&&) noexcept = default;
  LibraryTurn& operator=(LibraryTurn&&) = delete;
  ~LibraryTurn() { release(); }

  // Ends the turn: the next job's begins. Once; later calls do nothing.
  void release();

private:
  std::shared_ptr<detail::LibraryPlace> place_;
};

// Takes a place in the line for a job of `kind` on `folder` (the folder it makes the library
// folder). A change of folder takes over from every change of folder before it that has not
// begun its turn.
[[nodiscard]] LibraryTicket take_library_ticket(LibraryJob kind,
                                                const std::filesystem::path& folder);

// Waits until every job asked for before the ticket's has ended, emitting "library-waiting" for
// the ticket's folder when one has not, and gives the turn. The error is `superseded_error`'s
// text when a later change of folder took over from this one, before or while it waited.
[[nodiscard]] std::expected<LibraryTurn, std::string> wait_for_library_turn(AppHandle app,
                                                                            LibraryTicket ticket);

// The answer of a change of folder that gave way to a later one, to `later`.
[[nodiscard]] std::string superseded_error(const std::filesystem::path& later);

} // namespace corvella::host
