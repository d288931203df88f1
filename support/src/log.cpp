/*
 * Sends log messages to one replaceable process-wide sink. set_log_sink and log take the same
 * mutex, so the sink runs under the lock. Messages are dropped while no sink is set.
 */
#include "corvella/support/log.h"

#include <mutex>

namespace corvella::support {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

LogSink& current_sink() {
  static LogSink sink; // guarded by sink_mutex()
  return sink;
}

} // namespace

LogSink set_log_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex());
  // Swapping hands back the previous sink, so a caller can put it back later.
  std::swap(current_sink(), sink);
  return sink;
}

void log(LogLevel level, std::string_view message) {
  std::lock_guard lock(sink_mutex());
  if (current_sink()) {
    current_sink()(level, message);
  }
}

} // namespace corvella::support
