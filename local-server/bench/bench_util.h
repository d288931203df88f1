// Small helpers shared by the relay's load phases: the clock, waiting with a deadline, reading a
// number out of a wire text, percentiles, a pool of threads running one io_context, and the
// announcement the host sends.
#pragma once

#include "corvella/relay/protocol/host_message.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvella::relay::bench {

using Clock = std::chrono::steady_clock;

inline std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The number after `key` in `text`, or -1.
inline std::int64_t number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) {
    return -1;
  }
  std::int64_t value = -1;
  const char* begin = text.data() + at + key.size();
  std::from_chars(begin, text.data() + text.size(), value);
  return value;
}

// Polls `pred` every millisecond until it holds (true) or `limit` has passed (false).
template <class Pred> bool wait_until(Pred pred, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The `p` quantile of `v` (0 < p <= 1), or -1 when empty.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) {
    return -1;
  }
  std::sort(v.begin(), v.end());
  const auto index = static_cast<std::size_t>(std::max(0.0, p * static_cast<double>(v.size()) - 1));
  return v[std::min(index, v.size() - 1)];
}

// The k-th rotation update as wire text, about 4 KB of rounds; `current_round` carries k.
inline std::string rotation_update(int k) {
  host_message::RotationUpdate update;
  for (std::uint32_t round = 1; round <= 30; ++round) {
    SingerRoundView view{round, {}};
    for (int s = 0; s < 8; ++s) {
      view.singers.push_back(fmt::format("Singer {:03}", round * 10 + s));
    }
    update.rounds.push_back(std::move(view));
  }
  update.current_round = static_cast<std::uint32_t>(k);
  return write_host_message(update);
}

// An io_context run by `n` threads until destroyed.
struct Pool {
  explicit Pool(std::size_t n) : work(boost::asio::make_work_guard(context)) {
    for (std::size_t i = 0; i < n; ++i)
      threads.emplace_back([this] { context.run(); });
  }
  ~Pool() {
    work.reset();
    context.stop();
    for (auto& t : threads)
      t.join();
  }
  boost::asio::io_context context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
  std::vector<std::thread> threads;
};

} // namespace corvella::relay::bench
