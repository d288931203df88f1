/*
 * Installs a sink that appends each logged line under the mutex, and removes it again in the
 * destructor.
 */
#include "corvella/support/testing/log_capture.h"

namespace corvella::support::testing {

LogCapture::LogCapture() {
  // The sink holds this, so it has to be replaced before the object goes away, which the
  // destructor does.
  set_log_sink([this](LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(level, std::string(line));
  });
}

LogCapture::~LogCapture() {
  set_log_sink({});
}

std::vector<std::pair<LogLevel, std::string>> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers read it without holding the lock.
  return lines_;
}

bool LogCapture::has_prefix(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  for (const auto& [level, line] : lines_) {
    if (line.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

} // namespace corvella::support::testing
