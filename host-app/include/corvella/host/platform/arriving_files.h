// Files that appeared under a watched folder and are not announced yet: when each one is complete.
// The inotify watcher tells it what the kernel reported and announces what it answers as created.
//
// How a file got its name decides when it is complete, and the look at its name right after the
// kernel reported it created (`look_at`) tells which way it came:
// - a regular file with more than one link is a link to a file written before (`ln`, `cp -al`,
//   `rsync --link-dest`): complete at once;
// - a regular file with one link is being written by whoever created it (open with O_CREAT), or
//   was written before it got this name (through O_TMPFILE, or a link whose other name went
//   since). It is waited for: complete at its writer's close, reported under its name or, for a
//   file written through O_TMPFILE, under the anonymous "#<inode>" name the kernel gives it;
// - a waited-for file that has had no close and no change of size or modification time for the
//   settle time is taken as complete (no writer closes it under a name the watcher sees); a
//   writer's later close announces it again, as a modification;
// - anything else (a folder, a symbolic link, a FIFO, a name gone already) is not waited for.
// A name removed or moved away is forgotten, and a file leaves the set when it is announced, so
// the set holds only files being written and those created within the last settle time.
//
// A plain value, used by one thread; the time is given with each call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace corvella::host {

class ArrivingFiles {
public:
  using Clock = std::chrono::steady_clock;

  // What one look at a name found (links not followed).
  struct Look {
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;
    nlink_t links = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(const Look&, const Look&) = default;
  };

  explicit ArrivingFiles(std::chrono::milliseconds settle) : settle_(settle) {}

  // `path` was reported created and looked like `look` at `now` (none: gone already). True when
  // it is complete: announce it now. Otherwise it is waited for when it is a regular file.
  [[nodiscard]] bool created(const std::string& path, std::optional<Look> look,
                             Clock::time_point now);
  // `path` was closed by a writer. True when it was waited for: announce it as created (it was
  // modified otherwise).
  [[nodiscard]] bool closed(const std::string& path);
  // A writer closed the file with this inode under its anonymous name: the waited-for names it
  // has, now complete, in the order they were created.
  [[nodiscard]] std::vector<std::string> closed_anonymous(dev_t device, ino_t inode);
  // `path` was removed or moved away.
  void gone(const std::string& path);
  // The kernel lost events: nothing is waited for any more (the watcher lists the tree again).
  void clear() { waiting_.clear(); }

  // When the earliest waited-for file is due for a look; none when nothing is waited for.
  [[nodiscard]] std::optional<Clock::time_point> next_look() const;
  // Looks (with `look`) at every waited-for file due at `now`: those unchanged since the last look
  // are complete and returned, in the order they were created; those changed are looked at again
  // a settle time later; those gone or no longer regular files are forgotten.
  [[nodiscard]] std::vector<std::string>
  settled(Clock::time_point now,
          const std::function<std::optional<Look>(const std::string&)>& look);

  // How many files are waited for.
  [[nodiscard]] std::size_t size() const { return waiting_.size(); }

private:
  struct Waiting {
    Look last;             // at the last look
    Clock::time_point due; // of the next look
    std::uint64_t order;   // of creation
  };
  // The paths among `waiting_` that `pick` chooses, removed, in creation order.
  std::vector<std::string> take(const std::function<bool(const Waiting&)>& pick);

  std::chrono::milliseconds settle_;
  std::unordered_map<std::string, Waiting> waiting_;
  std::uint64_t next_order_ = 0;
};

// What `path` is now (links not followed); none when it cannot be looked at.
[[nodiscard]] std::optional<ArrivingFiles::Look> look_at(const std::string& path);

// The inode of an anonymous name the kernel gives a file written through O_TMPFILE ("#" and
// decimal digits); none for any other name.
[[nodiscard]] std::optional<ino_t> anonymous_inode(std::string_view name);

} // namespace corvella::host
