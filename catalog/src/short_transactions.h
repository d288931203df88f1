// Long writes cut into short transactions, so that writers on other connections get their turn
// within their busy timeout. A transaction goes on while nobody waits for the lock, since every
// commit of a long write costs (it writes again the pages it touched), but never long: writers
// of this process are seen waiting, those of other processes are not.
#pragma once

#include "busy_wait.h"
#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "transaction.h"

#include <chrono>
#include <cstddef>
#include <expected>

namespace corvella::catalog::detail {

// How long one transaction of a long write goes on taking steps before it commits when a writer
// of this process waits for the lock.
inline constexpr std::chrono::milliseconds kTransactionBudget{200};
// How long it goes on at most, well within the busy timeout of writers it cannot see waiting.
inline constexpr std::chrono::milliseconds kLongestTransaction{1000};
// How long a long write pauses at most between two transactions for writers that are waiting.
inline constexpr std::chrono::milliseconds kLongestTurn{250};

// Whether a transaction of a long write that has run for `elapsed` commits now.
[[nodiscard]] inline bool time_to_commit(std::chrono::steady_clock::duration elapsed) {
  return elapsed >= kLongestTransaction || (elapsed >= kTransactionBudget && writers_waiting());
}

// Runs `step(i)` for every i below `count`, in order, in "BEGIN IMMEDIATE" transactions. Each
// transaction first runs `begin()`, takes steps until kTransactionBudget has passed and a writer
// of this process waits, or kLongestTransaction has passed, or the steps are done, runs
// `finish(last)` (`last`: no steps are left), commits, then calls `committed()`;
// between transactions, writers waiting for the lock go first. A failure rolls back its own
// transaction and ends the run; the transactions before it stay. No steps: no transaction.
template <class Begin, class Step, class Finish, class Committed>
[[nodiscard]] std::expected<void, CatalogError>
in_short_transactions(Connection& db, std::size_t count, Begin&& begin, Step&& step,
                      Finish&& finish, Committed&& committed) {
  using Clock = std::chrono::steady_clock;
  std::size_t next = 0;
  while (next < count) {
    if (next > 0) {
      let_waiting_writers_in(kLongestTurn);
    }
    const auto started = Clock::now();
    auto done = in_transaction(db, "BEGIN IMMEDIATE", [&]() -> std::expected<void, CatalogError> {
      if (std::expected<void, CatalogError> begun = begin(); !begun) {
        return begun;
      }
      do {
        if (std::expected<void, CatalogError> stepped = step(next); !stepped) {
          return stepped;
        }
        ++next;
      } while (next < count && !time_to_commit(Clock::now() - started));
      return finish(next == count);
    });
    if (!done) {
      return done;
    }
    committed();
  }
  return {};
}

} // namespace corvella::catalog::detail
