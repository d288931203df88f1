// Busy waiting of catalog connections, and the turn a long writer gives to the writers waiting.
//
// SQLite's own busy timeout polls a locked database at growing intervals of up to 100 ms, so a
// writer that commits and begins again at once nearly always keeps the lock. Catalog connections
// instead poll every millisecond for up to their busy timeout (see ConnectionOptions in
// connection.h) and note, process-wide, when they last polled;
// a long writer (the bulk import) calls `let_waiting_writers_in` between its transactions and
// pauses while someone is still polling. Any thread; the note is one atomic value.
#pragma once

#include <chrono>
#include <sqlite3.h>
#include <stop_token>

namespace corvella::catalog::detail {

// What one connection's busy handler (and, with a stop, its progress handler) reads as it waits.
struct BusyWait {
  std::chrono::milliseconds timeout;
  std::stop_token stop; // asked for: the wait ends at once and statements are interrupted
};

// Makes `db` wait for a locked database by polling every millisecond, for up to `wait.timeout`
// or until `wait.stop` is asked for; with a stop that can be asked for, a progress handler
// interrupts `db`'s statements once it is.
// REQUIRES: `wait` outlives `db` (or another install on it).
void install_busy_wait(sqlite3* db, const BusyWait& wait);

// True when a connection of this process has polled for a lock in the last few milliseconds.
[[nodiscard]] bool writers_waiting();

// Returns once no connection of this process has polled for a lock for a few milliseconds, or
// after `longest` at the latest.
void let_waiting_writers_in(std::chrono::milliseconds longest);

} // namespace corvella::catalog::detail
