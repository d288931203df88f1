// Long writes cut into short transactions, so that writers on other connections get their turn
// within their busy timeout. A transaction goes on while nobody waits for the lock, since every
// commit of a long write costs (it writes again the pages it touched), but never long: writers
// of this process are seen waiting, those of other processes are not.
#pragma once

#include "busy_wait.h"
#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "transaction.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <utility>

namespace corvella::catalog::detail {

// How long one transaction of a long write goes on taking steps before it commits when a writer
// of this process waits for the lock.
inline constexpr std::chrono::milliseconds kTransactionBudget{200};
// How long it goes on at most, well within the busy timeout of writers it cannot see waiting.
inline constexpr std::chrono::milliseconds kLongestTransaction{1000};
// How long a long write pauses at most between two transactions for writers that are waiting.
inline constexpr std::chrono::milliseconds kLongestTurn{250};

// The most steps one transaction takes; 0: no limit, time alone ends it (see
// `limit_transaction_steps` in import.h).
inline std::atomic<std::size_t> transaction_step_limit{0};

// Called after each commit of a long write; empty, the default, for nothing (see
// `call_after_each_transaction` in import.h).
inline std::function<void()> after_each_transaction;

// Whether a transaction of a long write that has run for `elapsed` commits now.
[[nodiscard]] inline bool time_to_commit(std::chrono::steady_clock::duration elapsed) {
  return elapsed >= kLongestTransaction || (elapsed >= kTransactionBudget && writers_waiting());
}

// Runs `step()` until it answers that no steps are left, in "BEGIN IMMEDIATE" transactions. Each
// transaction first runs `begin()`, takes steps until kTransactionBudget has passed and a writer
// of this process waits, or kLongestTransaction has passed, or the steps are done (or as many
// as `transaction_step_limit` are taken), runs
// `finish(last)` (`last`: no steps are left), commits, then calls `committed()`; between
// transactions, writers waiting for the lock go first. A step answers whether steps remain after
// it. A failure rolls back its own transaction and ends the run; the transactions before it stay.
// Once the connection's stop is asked for, the next step fails with SQLite's "interrupted".
template <class Begin, class Step, class Finish, class Committed>
[[nodiscard]] std::expected<void, CatalogError>
in_short_transactions_until_done(Connection& db, Begin&& begin, Step&& step, Finish&& finish,
                                 Committed&& committed) {
  using Clock = std::chrono::steady_clock;
  bool more = true;
  bool first = true;
  while (more) {
    if (!first) {
      let_waiting_writers_in(kLongestTurn);
    }
    first = false;
    const auto started = Clock::now();
    const std::size_t limit = transaction_step_limit.load();
    auto done = in_transaction(db, "BEGIN IMMEDIATE", [&]() -> std::expected<void, CatalogError> {
      if (std::expected<void, CatalogError> begun = begin(); !begun) {
        return begun;
      }
      std::size_t steps = 0;
      do {
        // A stopped connection ends its long write between two steps, as SQLite ends a long
        // statement (short steps may never reach the statements' own look at the stop).
        if (db.stop_requested()) {
          return std::unexpected(interrupted_error());
        }
        std::expected<bool, CatalogError> stepped = step();
        if (!stepped) {
          return std::unexpected(std::move(stepped.error()));
        }
        more = *stepped;
      } while (more && ++steps != limit && !time_to_commit(Clock::now() - started));
      return finish(!more);
    });
    if (!done) {
      return done;
    }
    committed();
    if (after_each_transaction) {
      after_each_transaction();
    }
  }
  return {};
}

// Runs `step(i)` for every i below `count`, in order, in transactions as
// `in_short_transactions_until_done` makes them. No steps: no transaction.
template <class Begin, class Step, class Finish, class Committed>
[[nodiscard]] std::expected<void, CatalogError>
in_short_transactions(Connection& db, std::size_t count, Begin&& begin, Step&& step,
                      Finish&& finish, Committed&& committed) {
  if (count == 0) {
    return {};
  }
  std::size_t next = 0;
  return in_short_transactions_until_done(
      db, begin,
      [&]() -> std::expected<bool, CatalogError> {
        if (std::expected<void, CatalogError> stepped = step(next); !stepped) {
          return std::unexpected(std::move(stepped.error()));
        }
        return ++next < count;
      },
      finish, committed);
}

} // namespace corvella::catalog::detail
