// A folder watcher for tests and benchmarks of the catch-up: once it watches, it reports its whole
// folder missed (as the inotify watcher does after its queue overflowed) from a thread of its own,
// and nothing more. Destroying it waits for that report's handler call to return.
#pragma once

#include "corvella/host/platform/folder_watcher.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace corvella::host::testing {

class MissedFolderWatcher final : public FolderWatcher {
public:
  explicit MissedFolderWatcher(FolderChangeHandler handler,
                               std::shared_ptr<std::atomic<bool>> ended = nullptr)
      : handler_(std::move(handler)), ended_(std::move(ended)) {}
  MissedFolderWatcher(const MissedFolderWatcher&) = delete;
  MissedFolderWatcher& operator=(const MissedFolderWatcher&) = delete;
  ~MissedFolderWatcher() override {
    if (thread_.joinable()) {
      thread_.join();
    }
    if (ended_ != nullptr) {
      *ended_ = true;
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

  // The factory of such watchers that set `ended` once destroyed: their thread is gone, and
  // nothing more can come of their report.
  static FolderWatcherFactory telling_when_ended(std::shared_ptr<std::atomic<bool>> ended) {
    return [ended](FolderChangeHandler handler)
               -> std::expected<std::unique_ptr<FolderWatcher>, std::string> {
      return std::make_unique<MissedFolderWatcher>(std::move(handler), ended);
    };
  }

private:
  FolderChangeHandler handler_;
  std::shared_ptr<std::atomic<bool>> ended_; // set once destroyed, when given
  std::thread thread_;
};

} // namespace corvella::host::testing
