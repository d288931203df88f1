// The relay's multi-threaded asynchronous runtime: one Asio io_context run by a pool of threads,
// owned by the caller (the host application keeps it for as long as the relay runs).
//
// Destroying the runtime is the only way the relay stops: the threads are stopped and joined and
// every pending task is destroyed without being resumed, so nothing runs after it (no connection
// reports its end, nothing is published). `block_on` lets a plain thread wait for one task.
// Thread rules: construct and destroy from a plain thread; `block_on` from any thread that is not
// one of the runtime's own.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <cassert>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace corvella::relay {

class Runtime {
public:
  // Starts `threads` worker threads (at least one).
  explicit Runtime(std::size_t threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  [[nodiscard]] boost::asio::io_context& context() { return context_; }

  // Runs `task` on the runtime and waits for its result (exceptions are passed on).
  // REQUIRES: not called from one of the runtime's threads.
  template <class T> T block_on(boost::asio::awaitable<T> task) {
    assert(!context_.get_executor().running_in_this_thread());
    auto done = boost::asio::co_spawn(context_, std::move(task), boost::asio::use_future);
    return done.get();
  }

private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

} // namespace corvella::relay
