// Load test of the relay on loopback, beside a plain Beast broadcast server (the floor).
//
// (a) Fan-out: one host and N phones; the host sends 500 rotation updates of about 4 KB at 50 per
//     second, three times; measured: host send to last phone receipt (p50, p99, max of the run
//     with the median p99) and deliveries.
// (b) Applause storm: 100 phones tap twice a second for 10 s; the host must receive every tap and
//     every phone must end at the full count.
// (c) Bursts (bursts.h): 100 and 200 phones tapping 20 times at once, one phone flooding 5000
//     frames, and the delay of the second of two announcements 20 ms apart.
// (d) Crowds (crowd.h), relay beside the floor: N phones leaving at once (N = 100, 500, 1000),
//     and 2000 announcements of 4 KB to 5 reading phones while K phones sleep (K = 0, 20, 100).
// (e) Storm announcements (storm_announcements.h), relay beside the floor: the delay of the host's
//     updates while N phones tap 20 times at once (N = 200, 500, 1000).
// Usage: corvella_relay_bench [phones] [crowd|storm]  (phones default 200, or 50 on a machine with
// 2 cores or fewer; "crowd" runs (d) alone, "storm" (e) alone).
// Every phase has a deadline; the whole program ends by itself after a few minutes. Every goal a
// row prints is part of the closing verdict "relay complete: yes/NO" (verdict.h); the floor's
// figures and the drain times are notes.
#include "bench_client.h"
#include "bench_server.h"
#include "bench_util.h"
#include "bursts.h"
#include "crowd.h"
#include "storm_announcements.h"
#include "verdict.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvella::relay::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kUpdates = 500;
constexpr auto kUpdateGap = 20ms; // 50 per second
constexpr int kStormPhones = 100;
constexpr int kTapsPerPhone = 20; // twice a second for 10 s
constexpr auto kTapGap = 500ms;
constexpr auto kDrainLimit = 10s;
// The fan-out's p99 is its fifth slowest update of 500, which a few preemptions of the server's
// or the phones' threads decide: one run's figure alone is a coin toss against the goal, the
// median of three is not.
constexpr int kFanoutRuns = 3;

// What every client observed during one run.
struct Observed {
  explicit Observed(int phones) : last_receipt(kUpdates), taps_seen(phones) {}
  std::vector<std::atomic<std::int64_t>> last_receipt; // per update, latest phone receipt
  std::vector<std::int64_t> sent;                      // per update, host send time
  std::atomic<long> deliveries{0};
  std::vector<std::atomic<long>> taps_seen; // per phone: last applause count, or taps received
  std::atomic<long> host_singers{0};
  std::atomic<long> host_taps{0};
};

void record_receipt(Observed& o, std::string_view text) {
  const std::int64_t k = number_after(text, "\"current_round\":");
  if (k < 0 || k >= kUpdates) {
    return;
  }
  const std::int64_t t = now_ns();
  auto& slot = o.last_receipt[static_cast<std::size_t>(k)];
  std::int64_t seen = slot.load();
  while (seen < t && !slot.compare_exchange_weak(seen, t)) {
  }
  ++o.deliveries;
}

struct FanoutFigures {
  double p50_ms = 0, p99_ms = 0, max_ms = 0;
  long deliveries = 0, expected = 0;
  int cut = 0;
};

struct StormFigures {
  long host_taps = 0, expected = 0;
  int phones_full = 0, phones = 0;
  double drain_ms = -1;
};

struct RunFigures {
  FanoutFigures fanout;
  StormFigures storm;
};

// One fan-out of every update, paced, from `host` to the phones that record into `o`.
FanoutFigures run_fanout(Observed& o, BenchClient& host, int phones,
                         const std::vector<std::string>& updates) {
  for (auto& slot : o.last_receipt) {
    slot = 0;
  }
  o.deliveries = 0;
  const auto start = Clock::now() + 50ms;
  for (int k = 0; k < kUpdates; ++k) {
    std::this_thread::sleep_until(start + k * kUpdateGap);
    o.sent[static_cast<std::size_t>(k)] = now_ns();
    host.send(updates[static_cast<std::size_t>(k)]);
  }
  const long expected = static_cast<long>(phones) * kUpdates;
  wait_until([&] { return o.deliveries >= expected; }, kDrainLimit);
  std::vector<double> latencies;
  for (int k = 0; k < kUpdates; ++k) {
    const auto last = o.last_receipt[static_cast<std::size_t>(k)].load();
    if (last > 0) {
      latencies.push_back(static_cast<double>(last - o.sent[static_cast<std::size_t>(k)]) / 1e6);
    }
  }
  return {percentile(latencies, 0.50),
          percentile(latencies, 0.99),
          percentile(latencies, 1.0),
          o.deliveries.load(),
          expected,
          0};
}

// The run with the median p99; its delivery count is the worst seen.
FanoutFigures median_fanout(std::vector<FanoutFigures> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const FanoutFigures& a, const FanoutFigures& b) { return a.p99_ms < b.p99_ms; });
  FanoutFigures median = runs[runs.size() / 2];
  for (const auto& r : runs) {
    median.deliveries = std::min(median.deliveries, r.deliveries);
  }
  return median;
}

RunFigures run_load(boost::asio::io_context& clients, const Server& server, int phones,
                    const std::vector<std::string>& updates) {
  Observed o(phones);
  o.sent.assign(kUpdates, 0);
  auto host = connect_or_exit(
      clients, server.port, server.host_target(),
      [&](std::string_view t) {
        if (t.find("singer_connected") != std::string_view::npos) {
          ++o.host_singers;
        } else if (t.find(server.relay ? "applause_received" : "send_applause") !=
                   std::string_view::npos) {
          ++o.host_taps;
        }
      },
      "host");
  host->start_reading();
  std::vector<std::shared_ptr<BenchClient>> clients_of_phones;
  for (int i = 0; i < phones; ++i) {
    auto phone = connect_or_exit(
        clients, server.port, server.phone_target(),
        [&o, i, relay = server.relay](std::string_view t) {
          if (t.find("rotation_update") != std::string_view::npos) {
            record_receipt(o, t);
          } else if (relay) {
            const auto n = number_after(t, "\"count\":");
            if (n >= 0)
              o.taps_seen[i] = n;
          } else if (t.find("send_applause") != std::string_view::npos) {
            ++o.taps_seen[i];
          }
        },
        fmt::format("phone {}", i));
    phone->start_reading();
    if (server.relay) {
      phone->send(fmt::format(R"({{"type":"connect_to_show","name":"p{}"}})", i));
    }
    clients_of_phones.push_back(std::move(phone));
  }
  server.wait_for_phones(o.host_singers, phones);

  RunFigures figures;
  // (a) fan-out
  std::vector<FanoutFigures> runs;
  for (int r = 0; r < kFanoutRuns; ++r) {
    runs.push_back(run_fanout(o, *host, phones, updates));
  }
  figures.fanout = median_fanout(std::move(runs));
  for (const auto& p : clients_of_phones) {
    figures.fanout.cut += p->ended() ? 1 : 0;
  }

  // (b) applause storm
  const int tappers = std::min(kStormPhones, phones);
  const long taps = static_cast<long>(tappers) * kTapsPerPhone;
  const std::string tap = R"({"type":"send_applause"})";
  const auto storm_start = Clock::now() + 50ms;
  const auto spread = kTapGap / tappers;
  for (int t = 0; t < kTapsPerPhone; ++t) {
    for (int j = 0; j < tappers; ++j) {
      std::this_thread::sleep_until(storm_start + t * kTapGap + j * spread);
      clients_of_phones[static_cast<std::size_t>(j)]->send(tap);
    }
  }
  const auto last_tap = Clock::now();
  const auto full = [&] {
    for (auto& seen : o.taps_seen) {
      if (seen < taps)
        return false;
    }
    return o.host_taps >= taps;
  };
  const bool complete = wait_until(full, kDrainLimit);
  figures.storm.host_taps = o.host_taps;
  figures.storm.expected = taps;
  figures.storm.phones = phones;
  for (auto& seen : o.taps_seen) {
    figures.storm.phones_full += seen == taps ? 1 : 0;
  }
  if (complete) {
    figures.storm.drain_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - last_tap).count();
  }
  host->close();
  for (auto& p : clients_of_phones) {
    p->close();
  }
  std::this_thread::sleep_for(200ms);
  return figures;
}

// The relay's fan-out p99 against the floor's.
constexpr double kFanoutGoal = 1.5;

void print(const char* name, const RunFigures& f) {
  fmt::print(
      "  {:5}  fan-out p50 {:7.2f} ms  p99 {:7.2f} ms  max {:7.2f} ms  deliveries {}/{}  cut {}\n",
      name, f.fanout.p50_ms, f.fanout.p99_ms, f.fanout.max_ms, f.fanout.deliveries,
      f.fanout.expected, f.fanout.cut);
  fmt::print("  {:5}  storm: host got {}/{} taps, phones at full count {}/{}, drain {:.1f} ms\n",
             name, f.storm.host_taps, f.storm.expected, f.storm.phones_full, f.storm.phones,
             f.storm.drain_ms);
}

// (a) and (b), relay beside floor, with the relay's goals.
void report_load(const RunFigures& relay, const RunFigures& floor, Verdict& verdict) {
  fmt::print("  fan-out and storm (goals for the relay: every delivery, cut 0, the host gets every "
             "tap, every phone at the full count):\n");
  print("relay", relay);
  print("floor", floor);
  const double p99_ratio = relay.fanout.p99_ms / floor.fanout.p99_ms;
  fmt::print("  ratio relay/floor: fan-out p50 {:.2f}, p99 {:.2f} (goal: p99 within {}, runs with "
             "the median p99 of {})\n",
             relay.fanout.p50_ms / floor.fanout.p50_ms, p99_ratio, kFanoutGoal, kFanoutRuns);
  verdict.check("fan-out: every delivery", relay.fanout.deliveries == relay.fanout.expected);
  verdict.check("fan-out: cut 0", relay.fanout.cut == 0);
  verdict.check(fmt::format("fan-out: p99 within {}x of the floor's", kFanoutGoal),
                p99_ratio <= kFanoutGoal);
  verdict.check("storm: the host gets every tap", relay.storm.host_taps == relay.storm.expected);
  verdict.check("storm: every phone at the full count",
                relay.storm.phones_full == relay.storm.phones);
}

constexpr int kSleeperRuns = 3;
// Readers beside K sleeping phones: each sleeping phone is waited for like a reader until its
// socket buffers are full (about 70 announcements of 4 KB: the relay's send buffer and the phone's
// receive window), then for one patience of the stall rule (100 ms, the readers' longest pause)
// before it is left behind. With K = 100 that is about 7000 frames more than the readers' 10000,
// which doubles the relay's CPU in the run (perf: mostly sendmsg and the copy into the socket
// buffers), plus the pause: 1.2x to 1.4x of K = 0 on a quiet machine, up to 1.8x while other
// work loads it. The goal holds on a quiet machine; run the bench on one.
constexpr double kSleeperGoal = 1.5;

// The median run by total time of `kSleeperRuns` (a run that did not deliver everything counts
// as the slowest); its delivery count is the worst seen.
SleeperFigures median_sleepers(bool relay, int sleepers, std::size_t server_threads,
                               std::size_t client_threads) {
  std::vector<SleeperFigures> runs;
  for (int i = 0; i < kSleeperRuns; ++i) {
    runs.push_back(run_sleepers(relay, sleepers, server_threads, client_threads));
  }
  const auto slower = [](const SleeperFigures& a, const SleeperFigures& b) {
    const auto key = [](const SleeperFigures& f) {
      return f.total_ms < 0 ? std::numeric_limits<double>::infinity() : f.total_ms;
    };
    return key(a) < key(b);
  };
  std::sort(runs.begin(), runs.end(), slower);
  SleeperFigures median = runs[runs.size() / 2];
  for (const auto& r : runs) {
    median.delivered = std::min(median.delivered, r.delivered);
  }
  return median;
}

// (d), printed relay beside floor, each of the relay's goals checked in `verdict`.
void run_crowds(std::size_t server_threads, std::size_t client_threads, Verdict& verdict) {
  fmt::print("  N phones leave at once (goal: host still connected, leaves N of N):\n");
  for (const int n : {100, 500, 1000}) {
    const LeaveFigures relay = run_leave(true, n, server_threads, client_threads);
    const LeaveFigures floor = run_leave(false, n, server_threads, client_threads);
    fmt::print("    N {:4}  relay: host connected {:3}, leaves {:4}/{}, drain {:8.1f} ms  |  "
               "floor: leaves {:4}/{}, drain {:8.1f} ms\n",
               n, relay.host_connected ? "yes" : "NO", relay.leaves, n, relay.drain_ms,
               floor.leaves, n, floor.drain_ms);
    verdict.check(fmt::format("{} leaving: host still connected", n), relay.host_connected);
    verdict.check(fmt::format("{} leaving: leaves {} of {}", n, n, n), relay.leaves == n);
  }
  fmt::print("  announcement delivery to readers with K sleeping phones (5 readers, 2000 x 4 KB "
             "sent at once, median of {} runs; goal: every announcement delivered, p99 and total "
             "within {}x of K = 0):\n",
             kSleeperRuns, kSleeperGoal);
  double base_p99 = 0;
  double base_total = 0;
  for (const int k : {0, 20, 100}) {
    const SleeperFigures relay = median_sleepers(true, k, server_threads, client_threads);
    const SleeperFigures floor = median_sleepers(false, k, server_threads, client_threads);
    if (k == 0) {
      base_p99 = relay.p99_ms;
      base_total = relay.total_ms;
    }
    const double p99_ratio = relay.p99_ms / base_p99;
    const double total_ratio = relay.total_ms / base_total;
    fmt::print(
        "    K {:4}  relay: p99 {:8.1f} ms (x{:.2f}), total {:8.1f} ms (x{:.2f}), longest pause "
        "{:6.1f} ms, delivered {}/{}  |  floor: p99 {:8.1f} ms, total {:8.1f} ms, longest "
        "pause {:6.1f} ms, delivered {}/{}\n",
        k, relay.p99_ms, p99_ratio, relay.total_ms, total_ratio, relay.longest_pause_ms,
        relay.delivered, relay.expected, floor.p99_ms, floor.total_ms, floor.longest_pause_ms,
        floor.delivered, floor.expected);
    verdict.check(fmt::format("K {}: every announcement delivered", k),
                  relay.delivered == relay.expected && relay.total_ms >= 0);
    if (k > 0) {
      verdict.check(fmt::format("K {}: p99 within {}x of K = 0", k, kSleeperGoal),
                    p99_ratio <= kSleeperGoal);
      verdict.check(fmt::format("K {}: total within {}x of K = 0", k, kSleeperGoal),
                    total_ratio <= kSleeperGoal);
    }
  }
}

// A delay in milliseconds, or "never" for one that did not come.
std::string delay_text(double ms) {
  return std::isinf(ms) ? fmt::format("{:>11}", "never") : fmt::format("{:8.1f} ms", ms);
}

// (e), printed relay beside floor, each of the relay's goals checked in `verdict`.
void run_storms(std::size_t server_threads, std::size_t client_threads, Verdict& verdict) {
  fmt::print("  host announcement delay during an applause storm of N phones x 20 taps (20 updates "
             "0.25 s apart at 2 phones that do not tap; goal: p50 under 250 ms, max under 1 s, "
             "every update delivered, taps exact, every phone at the full count, 0 cut):\n");
  for (const int n : {200, 500, 1000}) {
    const auto relay = run_storm_announcements(true, n, server_threads, client_threads);
    const auto floor = run_storm_announcements(false, n, server_threads, client_threads);
    fmt::print("    N {:4}  relay: p50 {}, max {}, delivered {}/{}, host taps {}/{}, "
               "phones at full count {}/{}, cut {}  |  floor: p50 {}, max {}, delivered {}/{}\n",
               n, delay_text(relay.p50_ms), delay_text(relay.max_ms), relay.delivered,
               relay.expected, relay.host_taps, relay.host_taps_expected, relay.phones_full,
               relay.phones, relay.cut, delay_text(floor.p50_ms), delay_text(floor.max_ms),
               floor.delivered, floor.expected);
    const auto goal = [&](std::string_view what, bool held) {
      verdict.check(fmt::format("storm of {}: {}", n, what), held);
    };
    goal("p50 under 250 ms", relay.p50_ms < 250);
    goal("max under 1 s", relay.max_ms < 1000);
    goal("every update delivered", relay.delivered == relay.expected);
    goal("taps exact", relay.host_taps == relay.host_taps_expected);
    goal("every phone at the full count", relay.phones_full == relay.phones);
    goal("0 cut", relay.cut == 0);
  }
}

int run(int argc, char** argv) {
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  int phones = cores <= 2 ? 50 : 200;
  if (argc > 1) {
    phones = std::max(1, std::atoi(argv[1]));
  }
  const std::size_t server_threads = std::max(1U, cores / 2);
  const std::size_t client_threads = std::max(1U, cores / 2);
  Verdict verdict;
  if (argc > 2 && std::string_view(argv[2]) == "crowd") {
    run_crowds(server_threads, client_threads, verdict);
    return verdict.report();
  }
  if (argc > 2 && std::string_view(argv[2]) == "storm") {
    run_storms(server_threads, client_threads, verdict);
    return verdict.report();
  }
  std::vector<std::string> updates;
  for (int k = 0; k < kUpdates; ++k) {
    updates.push_back(rotation_update(k));
  }
  fmt::print("relay bench: {} phones, {} updates of {} bytes at 50/s, storm {} phones x {} taps; "
             "server threads {}, client threads {}\n",
             phones, kUpdates, updates[0].size(), std::min(kStormPhones, phones), kTapsPerPhone,
             server_threads, client_threads);

  RunFigures relay;
  {
    const Server server(true, server_threads);
    Pool clients(client_threads);
    relay = run_load(clients.context, server, phones, updates);
  }
  RunFigures floor;
  {
    const Server server(false, server_threads);
    Pool clients(client_threads);
    floor = run_load(clients.context, server, phones, updates);
  }
  report_load(relay, floor, verdict);
  for (const int crowd : {std::min(phones, 100), phones}) {
    print(run_bursts(crowd, server_threads, client_threads), verdict);
    if (crowd == phones) {
      break;
    }
  }
  run_crowds(server_threads, client_threads, verdict);
  run_storms(server_threads, client_threads, verdict);
  return verdict.report();
}

} // namespace
} // namespace corvella::relay::bench

int main(int argc, char** argv) {
  return corvella::relay::bench::run(argc, argv);
}
