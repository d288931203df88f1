// Logging facade. Libraries report warnings and debug lines here; nothing is written anywhere
// unless the application or a test installs a sink. Thread-safe.
#pragma once

#include <functional>
#include <string_view>

namespace corvella::support {

enum class LogLevel { Debug, Info, Warn, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Installs `sink` (an empty function restores the null sink). Returns the previous sink.
LogSink set_log_sink(LogSink sink);

void log(LogLevel level, std::string_view message);
inline void log_debug(std::string_view message) {
  log(LogLevel::Debug, message);
}
inline void log_warn(std::string_view message) {
  log(LogLevel::Warn, message);
}

} // namespace corvella::support
