// Captures the lines logged through support's logging facade while it lives: installs its sink
// on construction and restores the null sink when destroyed. One at a time; lines may arrive
// from any thread.
#pragma once

#include "corvella/support/log.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::support::testing {

class LogCapture {
public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  // The lines so far, oldest first, with their levels.
  [[nodiscard]] std::vector<std::pair<LogLevel, std::string>> lines() const;
  // True when some line so far starts with `prefix`.
  [[nodiscard]] bool has_prefix(std::string_view prefix) const;

private:
  mutable std::mutex mutex_;
  std::vector<std::pair<LogLevel, std::string>> lines_; // guarded by mutex_
};

} // namespace corvella::support::testing
