// A running recursive watcher of the library folder. It watches from creation until it is
// destroyed; destroying it stops the watching and waits for nothing else. How one is started and
// what it reports is the library-watcher code's; the shared state only owns it.
#pragma once

namespace corvella::host {

class FolderWatcher {
public:
  virtual ~FolderWatcher() = default;
};

} // namespace corvella::host
