// The library's turn: one library job at a time in this show, in the order the jobs were asked
// for (the line is the shared state's `LibraryLine`, see state/library_line.h). A job is a scan's
// import with the change of folder that ends it, or the change of folder of a watcher's start. So
// an import never writes for a folder while the stored paths move to another, two changes of
// folder never cross, and the folder asked for last is the library folder once they are done.
//
// A job is asked for with `ask_library_job` on the thread that dispatches the page's calls, as
// its call arrives, so that jobs line up in the order their calls came whatever their tasks do
// later. It gets ready (a scan walks its folder), then waits for its turn: until every job asked
// before it has ended (a start sets its watch up in its turn). A change of folder that has not
// begun its turn when a later one is asked for gives way to it: its wait ends with the text of
// `superseded_error`, and it changes nothing. A job that has to wait says so to every window with
// "library-waiting" first. When its turn comes the job checks its folder again (`recheck_folder`):
// one removed meanwhile is refused as at the start, and the job changes nothing. Any thread.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/state/library_line.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {

class LibraryTurn;

// A job's place in the line; leaves it when dropped. Move-only.
class LibraryTicket {
public:
  LibraryTicket(LibraryLine& line, std::shared_ptr<LibraryPlace> place);
  LibraryTicket(LibraryTicket&& other) noexcept;
  LibraryTicket& operator=(LibraryTicket&&) = delete;
  ~LibraryTicket();

private:
  friend std::expected<LibraryTurn, std::string> wait_for_library_turn(AppHandle, LibraryTicket);
  LibraryLine* line_;
  std::shared_ptr<LibraryPlace> place_;
};

// The turn of a job, held until released or dropped. Move-only.
class LibraryTurn {
public:
  LibraryTurn(LibraryLine& line, std::shared_ptr<LibraryPlace> place);
  LibraryTurn(LibraryTurn&& other) noexcept;
  LibraryTurn& operator=(LibraryTurn&&) = delete;
  ~LibraryTurn() { release(); }

  // Ends the turn: the next job's begins. Once; later calls do nothing.
  void release();

private:
  LibraryLine* line_;
  std::shared_ptr<LibraryPlace> place_;
};

// A library job as it was asked for: the folder as given, the folder it names (resolved, see
// library_folder.h), and its place in the line.
struct LibraryRequest {
  std::filesystem::path given;
  std::filesystem::path folder;
  LibraryTicket ticket;
};

// Asks for a job of `kind` on the folder `library_path`: refused with "Library path is not a
// directory: {}" when it names no folder (links followed), otherwise its place is taken at the
// end of `line`. A change of folder takes over from every change of folder before it that has
// not begun its turn.
[[nodiscard]] std::expected<LibraryRequest, std::string>
ask_library_job(LibraryLine& line, LibraryJob kind, std::string_view library_path);

// Takes a place in `line` for a job of `kind` on `folder` (the folder it makes the library
// folder), without checking the folder.
[[nodiscard]] LibraryTicket take_library_ticket(LibraryLine& line, LibraryJob kind,
                                                const std::filesystem::path& folder);

// Waits until every job asked for before the ticket's has ended, emitting "library-waiting" for
// the ticket's folder when one has not, and gives the turn. The error is `superseded_error`'s
// text when a later change of folder took over from this one, before or while it waited.
[[nodiscard]] std::expected<LibraryTurn, std::string> wait_for_library_turn(AppHandle app,
                                                                            LibraryTicket ticket);

// Checks, once the job's turn has come, that its folder is still there: the error is the same
// "Library path is not a directory: {}" as when it was asked for.
[[nodiscard]] std::expected<void, std::string> recheck_folder(const LibraryRequest& request);

// The answer of a change of folder that gave way to a later one, to `later`.
[[nodiscard]] std::string superseded_error(const std::filesystem::path& later);

} // namespace corvella::host
