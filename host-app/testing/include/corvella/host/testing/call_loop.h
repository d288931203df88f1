// The thread that dispatches the page's calls, as the program's main loop does, for the tests and
// benchmarks that measure what a window waits for: calls run one at a time in the order they were
// posted, and each tells how long it waited and ran, from its posting to its answer.
//
// Any thread may post; the calls run on the loop's own thread. The dispatcher must outlive the
// loop. Only commands that answer before `dispatch` returns (synchronous ones) are timed.
#pragma once

#include "corvella/host/command_table/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace corvella::host::testing {

class CallLoop {
public:
  using Took = std::chrono::milliseconds;

  explicit CallLoop(const Dispatcher& dispatcher)
      : dispatcher_(dispatcher), thread_([this] { run(); }) {}
  CallLoop(const CallLoop&) = delete;
  CallLoop& operator=(const CallLoop&) = delete;
  // Runs the calls posted before, then ends.
  ~CallLoop() {
    post_call(Call{});
    thread_.join();
  }

  // Posts the call `name` with `args_json`; the future tells how long it took to be answered.
  std::future<Took> post(std::string name, std::string args_json = "{}") {
    Call call{std::move(name), std::move(args_json), {}, std::chrono::steady_clock::now()};
    std::future<Took> took = call.took.get_future();
    post_call(std::move(call));
    return took;
  }

private:
  struct Call {
    std::string name; // empty: the loop ends
    std::string args_json;
    std::promise<Took> took;
    std::chrono::steady_clock::time_point posted;
  };

  void post_call(Call call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }

  void run() {
    for (;;) {
      Call call;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !calls_.empty(); });
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      if (call.name.empty()) {
        return;
      }
      (void)dispatcher_.dispatch(call.name, CallArgs::json(call.args_json), [](Answer) {});
      call.took.set_value(
          std::chrono::duration_cast<Took>(std::chrono::steady_clock::now() - call.posted));
    }
  }

  const Dispatcher& dispatcher_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Call> calls_; // guarded by mutex_
  std::thread thread_;     // last: starts once the rest is in place
};

// What the windows see while one call runs on the loop: how long it took to answer, and the
// longest time another call (a search, as the page polls) took around it.
struct CallSeen {
  std::chrono::milliseconds call{0};
  std::chrono::milliseconds longest_other{0};
};

// Posts `name` to `loop` after a few searches, each posted once the last has answered as the
// page's polls are, and one search right behind it: the loop runs one call at a time, so that
// search waits for as long as any other call would while `name` runs.
inline CallSeen call_beside_searches(CallLoop& loop, const std::string& name,
                                     const std::string& args_json = "{}") {
  const auto search = [&] {
    return loop.post("search_songs_cmd", R"({"query":"Song","page":1,"pageSize":20})");
  };
  CallSeen seen;
  for (int i = 0; i < 5; ++i) {
    seen.longest_other = std::max(seen.longest_other, search().get());
  }
  std::future<CallLoop::Took> answered = loop.post(name, args_json);
  std::future<CallLoop::Took> behind = search();
  seen.call = answered.get();
  seen.longest_other = std::max(seen.longest_other, behind.get());
  return seen;
}

} // namespace corvella::host::testing
