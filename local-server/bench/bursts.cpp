/*
 * Runs three unpaced bursts against one relay that has a host and named phones, and fills
 * BurstFigures from what the clients count. Crowd holds the clients and the atomic counters; their
 * read callbacks update those counters on the client pool's threads while the main thread sends
 * and polls. run_bursts calls connect, then storm, flood and announcement_pairs in that order.
 * Flood's target count builds on the storm's final count, so the storm must come first. print then
 * reports the figures and checks each goal.
 */
#include "bursts.h"

#include "bench_client.h"
#include "bench_server.h"
#include "bench_util.h"
#include "verdict.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvella::relay::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kStormTaps = 20;
constexpr int kFloodFrames = 5000;
constexpr int kPairs = 20;
constexpr auto kPairGap = 20ms;
// How long storm and flood wait for the counts to settle; past it their drain time is -1.
constexpr auto kDrainLimit = 60s;
// The second of two announcements must not wait behind the first (as it would for a delayed
// acknowledgement, 40 ms, with Nagle's algorithm on): its median delay to the first phone is the
// goal. Its max of 20 pairs is a note: one preemption of any thread on the way (host client,
// relay, phone) takes longer than 5 ms on a shared machine (3 to 52 ms at load 35 to 44, the
// median 0.8 to 4 ms). So is the delay to the last phone, which adds the fan-out of one frame to
// every phone (3.4 to 8.4 ms at load 35 to 44), measured against the floor by the fan-out row.
constexpr double kSecondGoalMs = 5;
const std::string kTap = R"({"type":"send_applause"})";

// What one phone has seen of the applause counts, each of which must be above the one before
// (a phone that is behind gets only the newest of those waiting).
struct PhoneCounts {
  std::atomic<long> received{0};
  std::atomic<long> went_back{0};
  // The newest applause count seen. It starts at 0, so a first count of 0 is also counted as going
  // back.
  std::atomic<std::int64_t> last{0};
};

// A host and named phones on one relay, counting what they receive.
struct Crowd {
  // One PhoneCounts per phone and one slot per announcement pair. The vectors value-initialise
  // their atomics to 0, and a 0 in second_first means no receipt yet.
  explicit Crowd(int n)
      : counts(static_cast<std::size_t>(n)), second_first(kPairs), second_last(kPairs) {}

  std::vector<PhoneCounts> counts;
  std::atomic<long> host_singers{0};
  // The host's applause_received frames over all phases; flood subtracts the value it had before.
  std::atomic<long> host_applause{0};
  // per pair: earliest and latest receipt of its second announcement
  std::vector<std::atomic<std::int64_t>> second_first;
  std::vector<std::atomic<std::int64_t>> second_last;
  // Receipts of a second announcement, summed over phones and pairs; announcement_pairs waits for
  // phones x kPairs of them.
  std::atomic<long> seconds_delivered{0};
  std::shared_ptr<BenchClient> host;
  std::vector<std::shared_ptr<BenchClient>> phones;

  long frames() const {
    long sum = 0;
    for (const auto& c : counts) {
      sum += c.received;
    }
    return sum;
  }
  long went_back() const {
    long sum = 0;
    for (const auto& c : counts) {
      sum += c.went_back;
    }
    return sum;
  }
  // Phones whose last count is `total`.
  int at_count(std::int64_t total) const {
    int n = 0;
    for (const auto& c : counts) {
      n += c.last == total ? 1 : 0;
    }
    return n;
  }
  int cut() const {
    // Ended connections, host included. run_bursts reads this before it closes the clients itself.
    int n = host->ended() ? 1 : 0;
    for (const auto& p : phones) {
      n += p->ended() ? 1 : 0;
    }
    return n;
  }
};

// Runs on a client thread for each text that phone i receives. A frame with "count": is an
// applause count. Otherwise a frame whose "round" is at least kPairs is the second of a pair, and
// the first of each pair (round below kPairs) is ignored. With kPairs 20, round 27 is the second
// of pair 7.
void on_phone_text(Crowd& crowd, std::size_t i, std::string_view text) {
  if (const auto count = number_after(text, "\"count\":"); count >= 0) {
    PhoneCounts& c = crowd.counts[i];
    if (count <= c.last) {
      ++c.went_back;
    }
    c.last = count;
    ++c.received;
  } else if (const auto pair = number_after(text, "\"round\":"); pair >= kPairs) {
    // The second of pair k carries round kPairs + k.
    const auto k = static_cast<std::size_t>(pair - kPairs);
    const std::int64_t t = now_ns();
    std::int64_t last = crowd.second_last[k].load();
    // Raises second_last to t unless a larger time is already stored. compare_exchange_weak
    // reloads `last` on failure, so the loop retries until t is stored or is no longer the latest.
    while (last < t && !crowd.second_last[k].compare_exchange_weak(last, t)) {
    }
    std::int64_t first = crowd.second_first[k].load();
    // Lowers second_first to t, treating 0 as unset, so it ends as the earliest receipt of this
    // pair over all phones.
    while ((first == 0 || first > t) && !crowd.second_first[k].compare_exchange_weak(first, t)) {
    }
    ++crowd.seconds_delivered;
  }
}

// Connects the host with the relay's token, then one phone per PhoneCounts slot, each named b0, b1
// and so on. Each phone's callback captures its own index. It waits up to 20 s for one
// singer_connected per phone; on timeout it only prints and goes on.
void connect(Crowd& crowd, boost::asio::io_context& clients, std::uint16_t port,
             const std::string& token) {
  crowd.host = connect_or_exit(
      clients, port, "/host?token=" + token,
      [&](std::string_view t) {
        if (t.find("applause_received") != std::string_view::npos) {
          ++crowd.host_applause;
        } else if (t.find("singer_connected") != std::string_view::npos) {
          ++crowd.host_singers;
        }
      },
      "host");
  crowd.host->start_reading();
  for (std::size_t i = 0; i < crowd.counts.size(); ++i) {
    auto phone = connect_or_exit(
        clients, port, "/singer", [&crowd, i](std::string_view t) { on_phone_text(crowd, i, t); },
        fmt::format("phone {}", i));
    phone->start_reading();
    phone->send(fmt::format(R"({{"type":"connect_to_show","name":"b{}"}})", i));
    crowd.phones.push_back(std::move(phone));
  }
  if (!wait_until([&] { return crowd.host_singers == static_cast<long>(crowd.counts.size()); },
                  20s)) {
    fmt::print(stderr, "not every phone was registered in time\n");
  }
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every phone sends kStormTaps taps, phone after phone in turns, with no pacing. With 100 phones,
// the host expects 100 x 20 = 2000 applause_received, and storm_taps_seen is 100 x 2000 = 200000,
// one frame per tap per phone.
void storm(Crowd& crowd, BurstFigures& f) {
  const long phones = static_cast<long>(crowd.phones.size());
  f.storm_taps = kStormTaps;
  f.storm_host_expected = phones * kStormTaps;
  f.storm_taps_seen = phones * f.storm_host_expected;
  const auto start = Clock::now();
  for (int t = 0; t < kStormTaps; ++t) {
    for (auto& phone : crowd.phones) {
      phone->send(kTap);
    }
  }
  // Done only when the host has every tap and all phones show the full count; the drain time runs
  // from the first tap.
  const bool done = wait_until(
      [&] {
        return crowd.host_applause >= f.storm_host_expected &&
               crowd.at_count(f.storm_host_expected) == phones;
      },
      kDrainLimit);
  f.storm_drain_ms = done ? ms_since(start) : -1;
  f.storm_host = crowd.host_applause;
  f.storm_full = crowd.at_count(f.storm_host_expected);
  f.storm_went_back = crowd.went_back();
  f.storm_frames = crowd.frames();
}

// One phone sends kFloodFrames taps with no pause. The count every phone must reach is the storm's
// host count plus the flood: after a full storm of 100 phones, 2000 + 5000 = 7000. The host and
// frame figures are differences from their values before the flood.
void flood(Crowd& crowd, BurstFigures& f) {
  const long phones = static_cast<long>(crowd.phones.size());
  const long host_before = crowd.host_applause;
  const long frames_before = crowd.frames();
  f.flood_frames = kFloodFrames;
  f.flood_host_expected = kFloodFrames;
  f.flood_taps_seen = phones * kFloodFrames;
  const std::int64_t total = host_before + kFloodFrames; // the storm's taps were all counted
  const auto start = Clock::now();
  for (int i = 0; i < kFloodFrames; ++i) {
    crowd.phones.front()->send(kTap);
  }
  const auto host = [&] { return crowd.host_applause - host_before; };
  const bool done =
      wait_until([&] { return host() >= f.flood_host_expected && crowd.at_count(total) == phones; },
                 kDrainLimit);
  f.flood_drain_ms = done ? ms_since(start) : -1;
  f.flood_host = host();
  f.flood_full = crowd.at_count(total);
  f.flood_frames_seen = crowd.frames() - frames_before;
}

// Sends kPairs pairs of song_playing. The first of pair k carries round k; the second, sent
// kPairGap later, carries round kPairs + k. A 100 ms pause separates the pairs. The second's send
// time is taken after the gap, just before its send. Pairs that no phone received are skipped.
// With 20 delays, p50 is the 10th smallest and the 1.0 quantile is the largest.
void announcement_pairs(Crowd& crowd, BurstFigures& f) {
  const auto song = [](int round) {
    return fmt::format(R"({{"type":"song_playing","singer_name":"A","song_title":"T","round":{}}})",
                       round);
  };
  std::vector<std::int64_t> sent(kPairs);
  for (int k = 0; k < kPairs; ++k) {
    crowd.host->send(song(k));
    std::this_thread::sleep_for(kPairGap);
    sent[static_cast<std::size_t>(k)] = now_ns();
    crowd.host->send(song(kPairs + k));
    std::this_thread::sleep_for(100ms);
  }
  const long expected = static_cast<long>(crowd.phones.size()) * kPairs;
  wait_until([&] { return crowd.seconds_delivered >= expected; }, 10s);
  const auto delays = [&](const std::vector<std::atomic<std::int64_t>>& seen) {
    std::vector<double> out;
    for (std::size_t k = 0; k < seen.size(); ++k) {
      if (const auto t = seen[k].load(); t > 0) {
        out.push_back(static_cast<double>(t - sent[k]) / 1e6);
      }
    }
    return out;
  };
  const auto first = delays(crowd.second_first);
  const auto last = delays(crowd.second_last);
  f.second_first_p50_ms = percentile(first, 0.5);
  f.second_first_max_ms = percentile(first, 1.0);
  f.second_last_p50_ms = percentile(last, 0.5);
  f.second_last_max_ms = percentile(last, 1.0);
}

} // namespace

// Objects are destroyed in reverse order: the crowd, then the pool (which stops and joins its
// threads), then the relay. The 200 ms sleep leaves the closes time on the pool's threads first.
BurstFigures run_bursts(int phones, std::size_t server_threads, std::size_t client_threads) {
  BurstFigures f;
  f.phones = phones;
  const Server relay(true, server_threads);
  Pool clients(client_threads);
  Crowd crowd(phones);
  connect(crowd, clients.context, relay.port, relay.state->host_token());
  storm(crowd, f);
  flood(crowd, f);
  announcement_pairs(crowd, f);
  f.cut = crowd.cut();
  crowd.host->close();
  for (auto& p : crowd.phones) {
    p->close();
  }
  std::this_thread::sleep_for(200ms);
  return f;
}

// Prints one line per phase with its goals, then records each goal in verdict under a name that
// carries the phone count.
void print(const BurstFigures& f, Verdict& verdict) {
  fmt::print("  bursts, {} phones:\n", f.phones);
  fmt::print("    storm {} x {} taps at once: host {}/{} (goal exact), phones at the full count "
             "{}/{} (goal all), counts going back {} (goal 0), count frames {} for {} taps x "
             "phones, drain {:.1f} ms\n",
             f.phones, f.storm_taps, f.storm_host, f.storm_host_expected, f.storm_full, f.phones,
             f.storm_went_back, f.storm_frames, f.storm_taps_seen, f.storm_drain_ms);
  fmt::print("    flood of {} frames from one phone: host {}/{} (goal exact), phones at the full "
             "count {}/{} (goal all), count frames {} for {} taps x phones, drain {:.1f} ms\n",
             f.flood_frames, f.flood_host, f.flood_host_expected, f.flood_full, f.phones,
             f.flood_frames_seen, f.flood_taps_seen, f.flood_drain_ms);
  fmt::print("    cut {} (goal 0)\n", f.cut);
  fmt::print("    second of two announcements 20 ms apart (goal: to the first phone p50 under {} "
             "ms; its max and the last phone's are notes): to the first phone p50 {:.2f} ms, max "
             "{:.2f} ms; to the last phone p50 {:.2f} ms, max {:.2f} ms\n",
             kSecondGoalMs, f.second_first_p50_ms, f.second_first_max_ms, f.second_last_p50_ms,
             f.second_last_max_ms);
  const auto goal = [&](std::string_view what, bool held) {
    verdict.check(fmt::format("bursts of {}: {}", f.phones, what), held);
  };
  goal("storm host exact", f.storm_host == f.storm_host_expected);
  goal("storm phones all at the full count", f.storm_full == f.phones);
  goal("storm counts going back 0", f.storm_went_back == 0);
  goal("flood host exact", f.flood_host == f.flood_host_expected);
  goal("flood phones all at the full count", f.flood_full == f.phones);
  goal("cut 0", f.cut == 0);
  // The p50 is -1 when no second announcement arrived, so that case fails the goal.
  goal(fmt::format("second announcement to the first phone p50 under {} ms", kSecondGoalMs),
       f.second_first_p50_ms >= 0 && f.second_first_p50_ms < kSecondGoalMs);
}

} // namespace corvella::relay::bench
