// A recursive watcher of the library folder, as the host needs one from the platform.
//
// A watcher is made with a change handler, then told which folder to watch (with everything
// below it). From then on it calls the handler on a thread of its own, one notification after
// the other: either an error text (the watcher goes on) or an event with its kind and the paths
// it concerns. A file that appears under the folder, however it got there (written and closed,
// linked in, moved in), reaches the handler as a create event once it is complete, and a file
// written again as a modify event, with its path. When the watcher cannot tell what changed in
// a part of the tree (its event queue overflowed, or a folder could not be watched), it reports a
// missed event with the folders to list again, everything below each included; it watches again
// what it can before that report, and a folder it could not watch it tries again later, reporting
// it missed once watched. A watcher whose folder goes away (removed, moved elsewhere) reports that
// as an error and stops by itself: it reports nothing more, and `running` says so from then on.
//
// Destroying the watcher stops the watching and waits for one thing only: a handler call in
// progress, which must not wait on whoever destroys the watcher. Whatever else its thread is doing
// ends within milliseconds, and no notification is delivered once the destruction has begun.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvella::host {

// `Missed`: changes below the event's folders went unreported; what is there must be listed again.
enum class FolderEventKind { Create, Modify, Remove, Missed, Access, Any, Other };

struct FolderEvent {
  FolderEventKind kind = FolderEventKind::Other;
  std::vector<std::filesystem::path> paths;
  friend bool operator==(const FolderEvent&, const FolderEvent&) = default;
};

// One call of the handler: an event, or the watcher's error text.
using FolderNotification = std::expected<FolderEvent, std::string>;
using FolderChangeHandler = std::function<void(FolderNotification)>;

class FolderWatcher {
public:
  virtual ~FolderWatcher() = default;
  // Starts watching `folder` recursively; the error is the watcher's text. Called once.
  [[nodiscard]] virtual std::expected<void, std::string>
  watch(const std::filesystem::path& folder) = 0;
  // False once the watcher has stopped by itself (it set the flag before reporting why).
  // Any thread. A watcher that never stops by itself keeps this default.
  [[nodiscard]] virtual bool running() const { return true; }
};

// Makes a watcher that will call `handler`; the error is the watcher's text.
using FolderWatcherFactory =
    std::function<std::expected<std::unique_ptr<FolderWatcher>, std::string>(FolderChangeHandler)>;

} // namespace corvella::host
