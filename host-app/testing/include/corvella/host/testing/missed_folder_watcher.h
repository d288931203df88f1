// A folder watcher for tests and benchmarks of the catch-up: once it watches, it reports its whole
// folder missed (as the inotify watcher does after its queue overflowed) from a thread of its own,
// and nothing more. Destroying it waits for that report's handler call to return.
#pragma once

#include "corvella/host/platform/folder_watcher.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace corvella::host::testing {

class MissedFolderWatcher final : public FolderWatcher {
public:
  explicit MissedFolderWatcher(FolderChangeHandler handler) : handler_(std::move(handler)) {}
  MissedFolderWatcher(const MissedFolderWatcher&) = delete;
  MissedFolderWatcher& operator=(const MissedFolderWatcher&) = delete;
  ~MissedFolderWatcher() override {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  std::expected<void, std::string> watch(const std::filesystem::path& folder) override {
    thread_ = std::thread([this, folder] {
      handler_(FolderEvent{FolderEventKind::Missed, {folder}});
    });
    return {};
  }

  // The factory of such watchers.
  static std::expected<std::unique_ptr<FolderWatcher>, std::string>
  make(FolderChangeHandler handler) {
    return std::make_unique<MissedFolderWatcher>(std::move(handler));
  }

private:
  FolderChangeHandler handler_;
  std::thread thread_;
};

} // namespace corvella::host::testing
