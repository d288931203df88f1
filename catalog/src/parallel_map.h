// Data-parallel map over a list that keeps the list's order.
//
// Workers take items in chunks from a shared counter, so uneven items balance out; each result
// lands at its item's index. The calling thread is one of the workers and returns when all are
// done. `fn` must be safe to call from several threads at once and must not throw.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

namespace corvella::catalog::detail {

// Workers for `threads` = 0: one per core.
inline std::size_t default_worker_count() {
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

template <class Out, class In, class Fn>
std::vector<Out> parallel_map(std::span<const In> items, std::size_t threads, Fn&& fn) {
  constexpr std::size_t kChunk = 64;
  std::vector<Out> out(items.size());
  const std::size_t chunks = (items.size() + kChunk - 1) / kChunk;
  const std::size_t workers =
      std::min(threads == 0 ? default_worker_count() : threads, std::max<std::size_t>(1, chunks));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t c = next.fetch_add(1); c < chunks; c = next.fetch_add(1)) {
      const std::size_t end = std::min(items.size(), (c + 1) * kChunk);
      for (std::size_t i = c * kChunk; i < end; ++i) {
        out[i] = fn(items[i]);
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) {
      helpers.emplace_back(work);
    }
    work();
  } // joins the helpers
  return out;
}

} // namespace corvella::catalog::detail
