/*
 * Measures how quickly the host's rotation updates reach two non-tapping phones while every
 * tapping phone floods the server with applause taps. A host, the timing phones and the tappers
 * are connected first. Once the host has seen each phone join, all taps are queued at once and the
 * updates follow on a fixed schedule. Each connection's reader callback records into one shared
 * `Seen`, whose atomics the main thread reads after the drain wait. Receipt times minus send times
 * give the delay figures.
 */
#include "storm_announcements.h"

#include "bench_client.h"
#include "bench_server.h"
#include "bench_util.h"

#include <atomic>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvella::relay::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kTaps = 20;
constexpr int kUpdates = 20;
constexpr auto kUpdateGap = 250ms;
constexpr int kTimers = 2;
constexpr auto kDrainLimit = 30s; // after the last update
const std::string kTap = R"({"type":"send_applause"})";

// What the host, the tapping phones and the timing phones of one run have seen.
struct Seen {
  // `receipts` is one flat array indexed `timer * kUpdates + round`: timer 1, update 3 is slot 23.
  explicit Seen(int phones)
      : taps(static_cast<std::size_t>(phones)), receipts(kTimers * kUpdates) {}

  std::atomic<long> host_singers{0};
  std::atomic<long> host_taps{0};
  // per tapping phone: the last count (relay) or the taps received (floor)
  std::vector<std::atomic<long>> taps;
  // per timing phone and update: the first receipt, 0 until then
  std::vector<std::atomic<std::int64_t>> receipts;
  std::atomic<long> delivered{0};

  // True only when every tapping phone and the host have reached `total`; with zero phones only
  // the host's count decides.
  bool storm_complete(long total) const {
    for (const auto& t : taps) {
      if (t < total) {
        return false;
      }
    }
    return host_taps >= total;
  }
};

// The host matches `singer_connected` before taps. It counts `applause_received` notices on the
// relay and raw `send_applause` broadcasts on the floor.
BenchClient::OnText host_reader(Seen& seen, bool relay) {
  return [&seen, relay](std::string_view t) {
    if (t.find("singer_connected") != std::string_view::npos) {
      ++seen.host_singers;
    } else if (t.find(relay ? "applause_received" : "send_applause") != std::string_view::npos) {
      ++seen.host_taps;
    }
  };
}

BenchClient::OnText tapper_reader(Seen& seen, bool relay, std::size_t i) {
  return [&seen, relay, i](std::string_view t) {
    if (relay) {
      // On the relay the reported count overwrites rather than adds, since it is a running total;
      // a negative result is ignored.
      if (const auto count = number_after(t, "\"count\":"); count >= 0) {
        seen.taps[i] = count;
      }
    } else if (t.find("send_applause") != std::string_view::npos) {
      ++seen.taps[i];
    }
  };
}

BenchClient::OnText timer_reader(Seen& seen, std::size_t timer) {
  return [&seen, timer](std::string_view t) {
    const auto k = number_after(t, "\"current_round\":");
    // Rounds outside 0..kUpdates-1, or absent, are dropped so the receipt index stays in range.
    if (k < 0 || k >= kUpdates) {
      return;
    }
    // Swapping from 0 keeps only the first receipt of each update per timer, so a repeated update
    // never raises `delivered` twice.
    std::int64_t none = 0;
    if (seen.receipts[timer * kUpdates + static_cast<std::size_t>(k)].compare_exchange_strong(
            none, now_ns())) {
      ++seen.delivered;
    }
  };
}

} // namespace

StormAnnouncementFigures run_storm_announcements(bool relay, int phones, std::size_t server_threads,
                                                 std::size_t client_threads) {
  const Server server(relay, server_threads);
  Pool clients(client_threads);
  Seen seen(phones);
  std::vector<std::shared_ptr<BenchClient>> everyone;
  // Each joined phone starts reading, announces its name on the relay, and is kept in `everyone`
  // so it is counted and closed at the end.
  const auto join = [&](BenchClient::OnText on_text, const std::string& name) {
    auto phone = connect_or_exit(clients.context, server.port, server.phone_target(),
                                 std::move(on_text), name);
    phone->start_reading();
    if (relay) {
      phone->send(fmt::format(R"({{"type":"connect_to_show","name":"{}"}})", name));
    }
    everyone.push_back(phone);
    return phone;
  };
  auto host = connect_or_exit(clients.context, server.port, server.host_target(),
                              host_reader(seen, relay), "host");
  host->start_reading();
  everyone.push_back(host);
  for (std::size_t t = 0; t < kTimers; ++t) {
    join(timer_reader(seen, t), fmt::format("timer{}", t));
  }
  std::vector<std::shared_ptr<BenchClient>> tappers;
  for (int i = 0; i < phones; ++i) {
    tappers.push_back(
        join(tapper_reader(seen, relay, static_cast<std::size_t>(i)), fmt::format("tapper{}", i)));
  }
  // Taps and updates start only after the host has counted `phones + kTimers` joins.
  server.wait_for_phones(seen.host_singers, phones + kTimers);

  std::vector<std::string> updates;
  for (int k = 0; k < kUpdates; ++k) {
    updates.push_back(rotation_update(k));
  }
  for (int t = 0; t < kTaps; ++t) {
    for (auto& phone : tappers) {
      phone->send(kTap);
    }
  }
  std::vector<std::int64_t> sent(kUpdates);
  const auto start = Clock::now();
  for (int k = 0; k < kUpdates; ++k) {
    // Sleeping until an offset from one fixed start keeps the 250 ms spacing from drifting: update
    // 0 goes at once, update 19 at 4.75 s.
    std::this_thread::sleep_until(start + k * kUpdateGap);
    sent[static_cast<std::size_t>(k)] = now_ns();
    host->send(updates[static_cast<std::size_t>(k)]);
  }
  // For example, 100 phones tapping 20 times give 2000.
  const long total = static_cast<long>(phones) * kTaps;
  const long expected = kTimers * kUpdates;
  // Returns once every update reached both timers and the storm is complete, or after 30 s.
  wait_until([&] { return seen.delivered >= expected && seen.storm_complete(total); }, kDrainLimit);

  StormAnnouncementFigures f;
  f.phones = phones;
  f.taps = kTaps;
  f.delivered = seen.delivered;
  f.expected = expected;
  std::vector<double> delays;
  for (std::size_t i = 0; i < seen.receipts.size(); ++i) {
    const std::int64_t at = seen.receipts[i].load();
    // A missing receipt counts as infinite, so it shows in the maximum. `i % kUpdates` maps a slot
    // back to its update: slot 23 is update 3.
    delays.push_back(at == 0 ? std::numeric_limits<double>::infinity()
                             : static_cast<double>(at - sent[i % kUpdates]) / 1e6);
  }
  f.p50_ms = percentile(delays, 0.5);
  f.max_ms = percentile(delays, 1.0);
  f.host_taps = seen.host_taps;
  f.host_taps_expected = total;
  for (const auto& t : seen.taps) {
    f.phones_full += t == total ? 1 : 0;
  }
  for (const auto& client : everyone) {
    // Read before the close loop below, so only connections the server ended are counted.
    f.cut += client->ended() ? 1 : 0;
  }
  for (const auto& client : everyone) {
    client->close();
  }
  std::this_thread::sleep_for(200ms);
  return f;
}

} // namespace corvella::relay::bench
