/*
 * Tracks newly created regular files until they are complete. A file waits until a writer closes
 * it, or until two looks one settle period apart see the same Look. Each waiting file gets a
 * rising order number, so every batch comes back in creation order. A file with more than one link
 * counts as complete at once.
 */
#include "corvella/host/platform/arriving_files.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>
#include <utility>

namespace corvella::host {
namespace {

std::vector<std::string>
in_creation_order(std::vector<std::pair<std::uint64_t, std::string>> paths) {
  // Order numbers are unique, so sorting the pairs sorts by creation.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (auto& [order, path] : paths) {
    out.push_back(std::move(path));
  }
  return out;
}

} // namespace

bool ArrivingFiles::created(const std::string& path, std::optional<Look> look,
                            Clock::time_point now) {
  // A re-created path restarts its wait from scratch.
  waiting_.erase(path);
  if (!look || !look->regular) {
    return false;
  }
  // A file with extra links is reported complete right away (true) and never waits.
  if (look->links > 1) {
    return true;
  }
  waiting_[path] = Waiting{*look, now + settle_, next_order_++};
  return false;
}

bool ArrivingFiles::closed(const std::string& path) {
  // True only when the path was waiting; an unknown close gives false.
  return waiting_.erase(path) > 0;
}

std::vector<std::string> ArrivingFiles::closed_anonymous(dev_t device, ino_t inode) {
  // Every waiting file whose last Look shows this device and inode is taken.
  return take([&](const Waiting& w) { return w.last.device == device && w.last.inode == inode; });
}

void ArrivingFiles::gone(const std::string& path) {
  waiting_.erase(path);
}

// Gives the earliest due time, or nothing when no file is waiting.
std::optional<ArrivingFiles::Clock::time_point> ArrivingFiles::next_look() const {
  std::optional<Clock::time_point> next;
  for (const auto& [path, w] : waiting_) {
    if (!next || w.due < *next) {
      next = w.due;
    }
  }
  return next;
}

std::vector<std::string>
ArrivingFiles::settled(Clock::time_point now,
                       const std::function<std::optional<Look>(const std::string&)>& look) {
  std::vector<std::pair<std::uint64_t, std::string>> complete;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Waiting& w = it->second;
    // Example: with a settle of 2 s and creation at t=0, the file is due at 2. A call at t=1 skips
    // it. At t=2, a changed Look moves the due time to 4.
    if (w.due > now) {
      ++it;
      continue;
    }
    const std::optional<Look> seen = look(it->first);
    if (!seen || !seen->regular) {
      it = waiting_.erase(it); // gone: its removal or move has an event of its own
    } else if (*seen == w.last) {
      complete.emplace_back(w.order, it->first);
      it = waiting_.erase(it);
    } else {
      w.last = *seen; // still being written
      w.due = now + settle_;
      ++it;
    }
  }
  return in_creation_order(std::move(complete));
}

std::vector<std::string> ArrivingFiles::take(const std::function<bool(const Waiting&)>& pick) {
  std::vector<std::pair<std::uint64_t, std::string>> picked;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (pick(it->second)) {
      picked.emplace_back(it->second.order, it->first);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return in_creation_order(std::move(picked));
}

std::optional<ArrivingFiles::Look> look_at(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link reads as not regular.
  if (::lstat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return ArrivingFiles::Look{
      .device = info.st_dev,
      .inode = info.st_ino,
      .regular = S_ISREG(info.st_mode),
      .links = info.st_nlink,
      .size = info.st_size,
      .modified_ns =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
  };
}

std::optional<ino_t> anonymous_inode(std::string_view name) {
  // Example: "#123" gives 123, while "#", "#12x" and "x12" give nothing.
  if (name.size() < 2 || name.front() != '#') {
    return std::nullopt;
  }
  ino_t inode = 0;
  const char* end = name.data() + name.size();
  const auto [at, error] = std::from_chars(name.data() + 1, end, inode);
  if (error != std::errc() || at != end) {
    return std::nullopt;
  }
  return inode;
}

} // namespace corvella::host
