/*
 * Measures the relay, or the floor when relay is false, in two scenes, each on a fresh Server and
 * client Pool. run_leave connects a host and silent named phones, drops every phone's socket at
 * once and counts the leaves the host hears. run_sleepers connects silent phones beside kReaders
 * reading phones, sends kAnnouncements rotation updates at once and times the readers' receipts.
 * Read callbacks run on the pool threads and report through atomics and per-reader vectors, which
 * the main thread reads after wait_until.
 */
#include "crowd.h"

#include "bench_client.h"
#include "bench_server.h"
#include "bench_util.h"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvella::relay::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kReaders = 5;
constexpr int kAnnouncements = 2000;
constexpr auto kLeaveLimit = 30s;
constexpr auto kDeliveryLimit = 90s;

// A client of `server` at `target`; ends the program when it cannot connect.
std::shared_ptr<BenchClient> connect_client(Pool& clients, const Server& server,
                                            const std::string& target,
                                            BenchClient::OnText on_text) {
  return connect_or_exit(clients.context, server.port, target, std::move(on_text), "a client");
}

// Connects `n` phones that never read, each named; the host's `joined` counts them in.
std::vector<std::shared_ptr<BenchClient>> connect_silent(Pool& clients, const Server& server, int n,
                                                         const std::string& prefix) {
  std::vector<std::shared_ptr<BenchClient>> phones;
  for (int i = 0; i < n; ++i) {
    auto phone = connect_client(clients, server, server.phone_target(), {});
    if (server.relay) {
      phone->send(fmt::format(R"({{"type":"connect_to_show","name":"{}{}"}})", prefix, i));
    }
    phones.push_back(std::move(phone));
  }
  return phones;
}

// The longest time in which none of the readers received anything, from their receipt times.
double longest_pause(const std::vector<std::vector<std::int64_t>>& receipts) {
  std::vector<std::int64_t> all;
  for (const auto& r : receipts) {
    all.insert(all.end(), r.begin(), r.end());
  }
  std::sort(all.begin(), all.end());
  std::int64_t longest = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    longest = std::max(longest, all[i] - all[i - 1]);
  }
  return static_cast<double>(longest) / 1e6;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

LeaveFigures run_leave(bool relay, int phones, std::size_t server_threads,
                       std::size_t client_threads) {
  Server server(relay, server_threads);
  Pool clients(client_threads);
  std::atomic<long> joined{0};
  std::atomic<long> left{0};
  auto host = connect_client(clients, server, server.host_target(), [&](std::string_view t) {
    if (t.find("singer_connected") != std::string_view::npos) {
      ++joined;
    } else if (t.find(relay ? "singer_disconnected" : "\"left\"") != std::string_view::npos) {
      ++left;
    }
  });
  host->start_reading();
  auto crowd = connect_silent(clients, server, phones, "l");
  server.wait_for_phones(joined, phones);
  const auto start = Clock::now();
  for (auto& phone : crowd) {
    phone->close(); // the socket dropped, as when the venue's Wi-Fi goes
  }
  // Stops early if the host's connection ended, then tests the count again, so `all` holds only
  // when every leave arrived.
  const bool all =
      wait_until([&] { return left >= phones || host->ended(); }, kLeaveLimit) && left >= phones;
  LeaveFigures f;
  f.phones = phones;
  f.leaves = left;
  f.drain_ms = all ? ms_between(start, Clock::now()) : -1;
  f.host_connected = !host->ended();
  host->close();
  std::this_thread::sleep_for(100ms);
  return f;
}

SleeperFigures run_sleepers(bool relay, int sleepers, std::size_t server_threads,
                            std::size_t client_threads) {
  Server server(relay, server_threads);
  Pool clients(client_threads);
  std::atomic<long> joined{0};
  auto host = connect_client(clients, server, server.host_target(), [&](std::string_view t) {
    if (t.find("singer_connected") != std::string_view::npos) {
      ++joined;
    }
  });
  host->start_reading();
  auto asleep = connect_silent(clients, server, sleepers, "s");
  // Atomics, because the main thread stores each send time while reader callbacks on the pool
  // threads load it.
  std::vector<std::atomic<std::int64_t>> sent(kAnnouncements);
  std::vector<std::vector<double>> latencies(kReaders);
  std::vector<std::vector<std::int64_t>> receipts(kReaders);
  std::vector<std::atomic<long>> received(kReaders);
  std::atomic<std::int64_t> last_receipt{0};
  std::vector<std::shared_ptr<BenchClient>> readers;
  for (int r = 0; r < kReaders; ++r) {
    auto reader =
        connect_client(clients, server, server.phone_target(), [&, r](std::string_view t) {
          const auto k = number_after(t, "\"current_round\":");
          // Frames whose current_round is missing or out of range are ignored.
          if (k < 0 || k >= kAnnouncements) {
            return;
          }
          const std::int64_t now = now_ns();
          // Each reader's callbacks run on its own strand: its vector is its own.
          latencies[static_cast<std::size_t>(r)].push_back(
              static_cast<double>(now - sent[static_cast<std::size_t>(k)].load()) / 1e6);
          receipts[static_cast<std::size_t>(r)].push_back(now);
          ++received[static_cast<std::size_t>(r)];
          std::int64_t seen = last_receipt.load();
          while (seen < now && !last_receipt.compare_exchange_weak(seen, now)) {
          }
        });
    reader->start_reading();
    if (relay) {
      reader->send(fmt::format(R"({{"type":"connect_to_show","name":"r{}"}})", r));
    }
    readers.push_back(std::move(reader));
  }
  server.wait_for_phones(joined, sleepers + kReaders);
  // Built before the timing starts, so formatting the 2000 updates is not in the delays.
  std::vector<std::string> texts;
  for (int k = 0; k < kAnnouncements; ++k) {
    texts.push_back(rotation_update(k));
  }
  const auto start_ns = now_ns();
  for (int k = 0; k < kAnnouncements; ++k) {
    sent[static_cast<std::size_t>(k)].store(now_ns());
    host->send(texts[static_cast<std::size_t>(k)]);
  }
  const auto delivered = [&] {
    long sum = 0;
    for (const auto& n : received) {
      sum += n;
    }
    return sum;
  };
  // 5 readers x 2000 = 10000 receipts.
  const long expected = static_cast<long>(kReaders) * kAnnouncements;
  const bool all = wait_until([&] { return delivered() >= expected; }, kDeliveryLimit);
  SleeperFigures f;
  f.sleepers = sleepers;
  f.readers = kReaders;
  f.announcements = kAnnouncements;
  f.delivered = delivered();
  f.expected = expected;
  // If any receipt is missing, p99, total and longest pause stay -1.
  if (all) {
    std::vector<double> merged;
    for (const auto& l : latencies) {
      merged.insert(merged.end(), l.begin(), l.end());
    }
    f.p99_ms = percentile(merged, 0.99);
    // Runs from just before the first send to the latest receipt at any reader.
    f.total_ms = static_cast<double>(last_receipt.load() - start_ns) / 1e6;
    f.longest_pause_ms = longest_pause(receipts);
  }
  host->close();
  for (auto& r : readers) {
    r->close();
  }
  for (auto& s : asleep) {
    s->close();
  }
  std::this_thread::sleep_for(200ms);
  return f;
}

} // namespace corvella::relay::bench
