#include "corvella/host/library/library_turn.h"

#include "corvella/host/library/library_events.h"
#include "corvella/support/utf8.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <utility>

namespace corvella::host {

namespace detail {

// A job's place in the line. Its fields are guarded by the line's mutex.
struct LibraryPlace {
  LibraryJob kind = LibraryJob::Scan;
  std::filesystem::path folder;
  bool turned = false;                                // its turn has begun
  std::optional<std::filesystem::path> superseded_by; // the later change that took over
};

} // namespace detail

namespace {

using detail::LibraryPlace;

// The places of the jobs asked for and not ended, in the order they were asked for: the first
// one's turn is on (or comes as soon as its job waits for it).
class Line {
public:
  std::shared_ptr<LibraryPlace> join(LibraryJob kind, const std::filesystem::path& folder) {
    auto place = std::make_shared<LibraryPlace>();
    place->kind = kind;
    place->folder = folder;
    const std::lock_guard lock(mutex_);
    if (kind == LibraryJob::FolderChange) {
      std::erase_if(places_, [&](const std::shared_ptr<LibraryPlace>& earlier) {
        const bool gives_way = earlier->kind == LibraryJob::FolderChange && !earlier->turned;
        if (gives_way) {
          earlier->superseded_by = folder;
        }
        return gives_way;
      });
      changed_.notify_all();
    }
    places_.push_back(place);
    return place;
  }

  // Leaves the line, whether the place's turn began or not.
  void leave(const std::shared_ptr<LibraryPlace>& place) {
    const std::lock_guard lock(mutex_);
    std::erase(places_, place);
    changed_.notify_all();
  }

  // Whether the place's turn comes without waiting: nothing is before it, or it gave way.
  bool first_or_gone(const std::shared_ptr<LibraryPlace>& place) {
    const std::lock_guard lock(mutex_);
    return ready(place);
  }

  // Waits until the place is first (its turn begins) or has given way (the later folder).
  std::optional<std::filesystem::path> wait(const std::shared_ptr<LibraryPlace>& place) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready(place); });
    if (place->superseded_by) {
      return place->superseded_by;
    }
    place->turned = true;
    return std::nullopt;
  }

private:
  bool ready(const std::shared_ptr<LibraryPlace>& place) const {
    return place->superseded_by || places_.front() == place;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<LibraryPlace>> places_; // guarded by mutex_
};

Line& line() {
  static Line jobs;
  return jobs;
}

} // namespace

LibraryTicket::LibraryTicket(std::shared_ptr<LibraryPlace> place) : place_(std::move(place)) {}

LibraryTicket::~LibraryTicket() {
  if (place_) {
    line().leave(place_);
  }
}

LibraryTurn::LibraryTurn(std::shared_ptr<LibraryPlace> place) : place_(std::move(place)) {}

void LibraryTurn::release() {
  if (place_) {
    line().leave(std::exchange(place_, nullptr));
  }
}

LibraryTicket take_library_ticket(LibraryJob kind, const std::filesystem::path& folder) {
  return LibraryTicket(line().join(kind, folder));
}

std::expected<LibraryTurn, std::string> wait_for_library_turn(AppHandle app, LibraryTicket ticket) {
  std::shared_ptr<LibraryPlace> place = std::exchange(ticket.place_, nullptr);
  if (!line().first_or_gone(place)) {
    app.emit(kLibraryWaitingEvent,
             library_waiting_payload(support::utf8_lossy(place->folder.native())));
  }
  if (auto later = line().wait(place)) {
    return std::unexpected(superseded_error(*later));
  }
  return LibraryTurn(std::move(place));
}

std::string superseded_error(const std::filesystem::path& later) {
  return fmt::format("Superseded by a later change of the library folder to {}",
                     support::utf8_lossy(later.native()));
}

} // namespace corvella::host
