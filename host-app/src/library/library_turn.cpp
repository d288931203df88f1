/*
 * Admits library jobs to a shared line one folder at a time. ask_library_job checks the folder,
 * joins the line and wraps the place in a ticket. wait_for_library_turn trades the ticket for a
 * turn, or for an error when a later change supersedes it. A ticket or turn leaves the line
 * through its place, so each place is left at most once.
 */
#include "corvella/host/library/library_turn.h"

#include "corvella/host/library/library_events.h"
#include "corvella/host/library/library_folder.h"
#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <utility>

namespace corvella::host {

LibraryTicket::LibraryTicket(LibraryLine& line, std::shared_ptr<LibraryPlace> place)
    : line_(&line), place_(std::move(place)) {}

// The source's place is nulled, so only the new ticket leaves the line.
LibraryTicket::LibraryTicket(LibraryTicket&& other) noexcept
    : line_(other.line_), place_(std::exchange(other.place_, nullptr)) {}

// Only a ticket that still holds its place leaves the line. A moved-from ticket, or one passed to
// wait_for_library_turn, does nothing here.
LibraryTicket::~LibraryTicket() {
  if (place_) {
    line_->leave(place_);
  }
}

LibraryTurn::LibraryTurn(LibraryLine& line, std::shared_ptr<LibraryPlace> place)
    : line_(&line), place_(std::move(place)) {}

LibraryTurn::LibraryTurn(LibraryTurn&& other) noexcept
    : line_(other.line_), place_(std::exchange(other.place_, nullptr)) {}

// Nulling the place first makes a second release a no-op.
void LibraryTurn::release() {
  if (place_) {
    line_->leave(std::exchange(place_, nullptr));
  }
}

std::expected<LibraryRequest, std::string> ask_library_job(LibraryLine& line, LibraryJob kind,
                                                           std::string_view library_path) {
  // The path as typed is kept so that recheck_folder can test it again later.
  std::filesystem::path given(library_path);
  auto folder = require_directory(given);
  if (!folder) {
    return std::unexpected(std::move(folder.error()));
  }
  LibraryTicket ticket = take_library_ticket(line, kind, *folder);
  return LibraryRequest{std::move(given), std::move(*folder), std::move(ticket)};
}

LibraryTicket take_library_ticket(LibraryLine& line, LibraryJob kind,
                                  const std::filesystem::path& folder) {
  return LibraryTicket(line, line.join(kind, folder));
}

std::expected<LibraryTurn, std::string> wait_for_library_turn(AppHandle app, LibraryTicket ticket) {
  LibraryLine& line = *ticket.line_;
  // Taking the place out means the ticket's destructor does not leave the line.
  std::shared_ptr<LibraryPlace> place = std::exchange(ticket.place_, nullptr);
  // The waiting event goes out only when the job is not already first.
  if (!line.first_or_gone(place)) {
    app.emit(kLibraryWaitingEvent,
             library_waiting_payload(support::utf8_lossy(place->folder.native())));
  }
  if (auto later = line.wait(place)) { // the later change took its place out of the line
    return std::unexpected(superseded_error(*later));
  }
  return LibraryTurn(line, std::move(place));
}

std::expected<void, std::string> recheck_folder(const LibraryRequest& request) {
  // The path as given is checked again, not the resolved folder.
  if (auto still = require_directory(request.given); !still) {
    return std::unexpected(std::move(still.error()));
  }
  return {};
}

std::string superseded_error(const std::filesystem::path& later) {
  return fmt::format("Superseded by a later change of the library folder to {}",
                     support::utf8_lossy(later.native()));
}

} // namespace corvella::host
