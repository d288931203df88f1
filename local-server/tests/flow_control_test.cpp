// Storms of messages slow their senders down: every message reaches every reader once and in
// order (an applause count that a newer one follows at most skipped by a phone that is behind),
// the host's announcements go ahead of the phones' applause, and only a reader that stops reading
// is left behind.
#include "server_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace corvella::relay {
namespace {

using testing::Received;
using testing::RelayServerTest;
using testing::SilentClient;
using testing::SlowClient;
using testing::WsClient;

const std::string kApplause = R"({"type":"send_applause"})";

// The count of an "applause_count" text; nothing for any other text.
std::optional<int> count_in(const std::string& text) {
  const std::string prefix = R"({"type":"applause_count","count":)";
  if (!text.starts_with(prefix)) {
    return std::nullopt;
  }
  return std::stoi(text.substr(prefix.size()));
}

// Whether `phone` receives applause counts up to `total`, each higher than the one before; other
// messages are passed over.
bool climbs_to_count(WsClient& phone, int total) {
  int last = 0;
  while (last < total) {
    const Received got = phone.read();
    if (got.kind != Received::Kind::Text) {
      ADD_FAILURE() << "waiting for the count " << total << " after " << last;
      return false;
    }
    const auto count = count_in(got.text);
    if (count && *count <= last) {
      ADD_FAILURE() << "the count " << *count << " after " << last;
      return false;
    }
    last = count.value_or(last);
  }
  return true;
}

// Reads `phone` until `text` arrives (true) or `deadline` passes (false).
bool arrives_by(WsClient& phone, const std::string& text,
                std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    const Received got = phone.read(left);
    if (got.kind != Received::Kind::Text) {
      return false;
    }
    if (got.text == text) {
      return true;
    }
  }
}

TEST_F(RelayServerTest, AStormOfApplauseIsCountedExactlyAndCutsNobody) {
  constexpr int kPhones = 50;
  constexpr int kTaps = 20;
  auto host = connect_host();
  std::vector<std::unique_ptr<WsClient>> phones;
  for (int i = 0; i < kPhones; ++i) {
    phones.push_back(connect_named_phone(*host, fmt::format("p{}", i)));
    ASSERT_NE(phones.back(), nullptr);
  }
  // Every phone taps all its taps at once, the phones together.
  std::latch start(kPhones);
  std::vector<std::thread> tappers;
  for (auto& phone : phones) {
    tappers.emplace_back([&start, &phone] {
      start.arrive_and_wait();
      for (int t = 0; t < kTaps; ++t) {
        EXPECT_TRUE(phone->send(kApplause));
      }
    });
  }
  for (auto& t : tappers) {
    t.join();
  }
  for (int i = 0; i < kPhones * kTaps; ++i) {
    ASSERT_TRUE(expect_text(*host, R"({"type":"applause_received"})")) << i;
  }
  expect_quiet(*host);
  for (auto& phone : phones) {
    ASSERT_TRUE(climbs_to_count(*phone, kPhones * kTaps));
  }
  EXPECT_EQ(state_->singer_count(), static_cast<std::size_t>(kPhones));
}

TEST_F(RelayServerTest, OnePhoneFloodingCutsNoOtherConnection) {
  constexpr int kFrames = 2000;
  auto host = connect_host();
  auto flood = connect_named_phone(*host, "Flood");
  auto other = connect_named_phone(*host, "Ann");
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(flood->send(kApplause)) << i;
  }
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(expect_text(*host, R"({"type":"applause_received"})")) << i;
  }
  EXPECT_TRUE(climbs_to_count(*other, kFrames));
  EXPECT_TRUE(climbs_to_count(*flood, kFrames));
  expect_quiet(*host);
}

// The host announces the next singer while the room applauds: 300 phones tap 20 times at once
// while the host sends updates 100 ms apart. Each update reaches a phone that reads within a
// second, every tap reaches the host, every phone ends at the full count, and nobody is cut.
TEST_F(RelayServerTest, HostUpdatesReachAReaderWithinASecondThroughAnApplauseStorm) {
  constexpr int kPhones = 300;
  constexpr int kTaps = 20;
  constexpr int kUpdates = 10;
  constexpr std::size_t kTapThreads = 4;
  auto host = connect_host();
  auto reader = connect_named_phone(*host, "Reader");
  std::vector<std::unique_ptr<WsClient>> phones;
  for (int i = 0; i < kPhones; ++i) {
    phones.push_back(connect_named_phone(*host, fmt::format("p{}", i)));
    ASSERT_NE(phones.back(), nullptr);
  }
  std::vector<std::jthread> tapping;
  for (std::size_t t = 0; t < kTapThreads; ++t) {
    tapping.emplace_back([&phones, t] {
      for (int tap = 0; tap < kTaps; ++tap) {
        for (std::size_t i = t; i < phones.size(); i += kTapThreads) {
          EXPECT_TRUE(phones[i]->send(kApplause));
        }
      }
    });
  }
  for (int k = 0; k < kUpdates; ++k) {
    const std::string update = R"({"type":"rotation_update","rounds":[],"current_round":)" +
                               std::to_string(k) + R"(,"current_position":0,"is_playing":false})";
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(host->send(update));
    ASSERT_TRUE(arrives_by(*reader, update, sent + std::chrono::seconds(1)))
        << "update " << k << " did not reach the reader within a second";
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(100));
  }
  tapping.clear();
  for (int i = 0; i < kPhones * kTaps; ++i) {
    ASSERT_TRUE(expect_text(*host, R"({"type":"applause_received"})")) << i;
  }
  expect_quiet(*host);
  EXPECT_TRUE(climbs_to_count(*reader, kPhones * kTaps));
  for (auto& phone : phones) {
    ASSERT_TRUE(climbs_to_count(*phone, kPhones * kTaps));
  }
  EXPECT_EQ(state_->singer_count(), static_cast<std::size_t>(kPhones) + 1);
}

// A rotation update of about 64 KiB whose current round is `k`.
std::string big_update(int k) {
  return R"({"type":"rotation_update","rounds":[{"round":1,"singers":[")" +
         std::string(64 * 1024, 'x') + R"("]}],"current_round":)" + std::to_string(k) +
         R"(,"current_position":0,"is_playing":false})";
}

// A rotation update of `bytes` bytes or a little more whose current round is `k`.
std::string update_of_size(int k, std::size_t bytes) {
  return R"({"type":"rotation_update","rounds":[{"round":1,"singers":[")" +
         std::string(bytes, 'x') + R"("]}],"current_round":)" + std::to_string(k) +
         R"(,"current_position":0,"is_playing":false})";
}

// Polls `done` until it holds (true) or `deadline` passes (false).
template <class Done> bool holds_by(Done done, std::chrono::steady_clock::time_point deadline) {
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What a reading client has seen so far.
struct Seen {
  std::atomic<int> taps{0};     // the host: "applause_received"; a phone: the newest count
  std::atomic<int> requests{0}; // the host: "new_request" frames
  std::atomic<int> updates{0};  // a phone: rotation updates, each the one after the last
  std::atomic<bool> out_of_order{false};
  std::atomic<bool> closed{false};

  void take(const std::string& t) {
    if (t == R"({"type":"applause_received"})") {
      ++taps;
    } else if (t.starts_with(R"({"type":"new_request")")) {
      ++requests;
    } else if (const auto count = count_in(t)) {
      taps = std::max(taps.load(), *count);
    } else if (t.starts_with(R"({"type":"rotation_update")")) {
      const std::string key = R"("current_round":)";
      const int k = std::stoi(t.substr(t.find(key) + key.size()));
      out_of_order = out_of_order || k != updates;
      ++updates;
    }
  }
};

// One thread that reads every client into its `seen` as frames arrive, until told to stop.
std::jthread read_into(const std::vector<WsClient*>& clients, std::vector<Seen>& seen) {
  return std::jthread([clients, &seen](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      bool idle = true;
      for (std::size_t i = 0; i < clients.size(); ++i) {
        for (Received got = clients[i]->read(std::chrono::milliseconds(0));
             got.kind != Received::Kind::Timeout && !seen[i].closed;
             got = clients[i]->read(std::chrono::milliseconds(0))) {
          idle = false;
          seen[i].closed = got.kind == Received::Kind::Closed;
          seen[i].take(got.text);
        }
      }
      if (idle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
}

// The host sends updates of 24 to 40 KB as fast as it can while a few phones read them slowly, so
// the room is always short, and the other phones, one after another, tap and then ask for a song:
// each tap reaches the host and every other phone within a second, each request reaches the host
// within 250 ms, and every reading phone gets every update, in order.
TEST_F(RelayServerTest, TapsAndRequestsGetThroughWhileTheHostSendsFlatOut) {
  using std::chrono::milliseconds;
  constexpr std::size_t kPhones = 4;
  constexpr int kSlowPhones = 4;
  constexpr int kRounds = 12;
  auto host = connect_host();
  // Each reads a frame every 25 ms or so, often enough not to be taken for a phone that stopped
  // reading; should one be, now and then, the others still hold the room short.
  std::vector<std::unique_ptr<SlowClient>> slow;
  for (int i = 0; i < kSlowPhones; ++i) {
    const std::string name = fmt::format("slow{}", i);
    slow.push_back(SlowClient::connect(port_, "/singer",
                                       R"({"type":"connect_to_show","name":")" + name + "\"}",
                                       milliseconds(25)));
    ASSERT_NE(slow.back(), nullptr);
    ASSERT_TRUE(expect_text(*host, R"({"type":"singer_connected","name":")" + name + "\"}"));
  }
  std::vector<std::unique_ptr<WsClient>> phones;
  std::vector<WsClient*> clients{host.get()}; // the host, then the phones
  for (std::size_t i = 0; i < kPhones; ++i) {
    phones.push_back(connect_named_phone(*host, fmt::format("p{}", i)));
    ASSERT_NE(phones.back(), nullptr);
    clients.push_back(phones.back().get());
  }
  std::vector<Seen> seen(clients.size());
  Seen& at_host = seen[0];
  const auto at_phones = std::span(seen).subspan(1);
  std::jthread reading = read_into(clients, seen);
  std::atomic<int> sent{0};
  std::jthread flat_out([&](const std::stop_token& stop) {
    for (int k = 0; !stop.stop_requested(); ++k) {
      const std::size_t bytes = 24 * 1024 + static_cast<std::size_t>(k) * 7919 % (16 * 1024);
      ASSERT_TRUE(host->send(update_of_size(k, bytes))) << k;
      ++sent;
    }
  });
  // Once the slow phones have filled the room (on a machine too busy for even that, the rounds
  // start anyway after a while).
  static_cast<void>(holds_by([&] { return !state_->singer_channel().has_room(); },
                             std::chrono::steady_clock::now() + testing::kWait));

  for (int r = 0; r < kRounds; ++r) {
    const std::size_t tapper = static_cast<std::size_t>(r) % kPhones;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(phones[tapper]->send(kApplause)) << r;
    ASSERT_TRUE(phones[tapper]->send(
        fmt::format(R"({{"type":"submit_request","song_id":{},"singer_name":"p{}",)"
                    R"("singer_count":1,"singer_names":[]}})",
                    r, tapper)))
        << r;
    EXPECT_TRUE(holds_by([&] { return at_host.requests > r; }, start + milliseconds(250)))
        << "round " << r << ": the request did not reach the host within 250 ms";
    EXPECT_TRUE(holds_by([&] { return at_host.taps > r; }, start + milliseconds(1000)))
        << "round " << r << ": the tap did not reach the host within a second";
    const auto counted = [r](const Seen& phone) { return phone.taps > r; };
    EXPECT_TRUE(holds_by([&] { return std::ranges::all_of(at_phones, counted); },
                         start + milliseconds(1000)))
        << "round " << r << ": the count did not reach every other phone within a second";
    // Whatever the outcome, the next round starts once this one is through.
    ASSERT_TRUE(holds_by(
        [&] {
          return at_host.requests > r && at_host.taps > r &&
                 std::ranges::all_of(at_phones, counted);
        },
        start + testing::kWait));
    std::this_thread::sleep_until(start + milliseconds(100));
  }
  flat_out.request_stop();
  flat_out.join();
  const auto has_all = [&](const Seen& phone) { return phone.updates >= sent; };
  EXPECT_TRUE(holds_by([&] { return std::ranges::all_of(at_phones, has_all); },
                       std::chrono::steady_clock::now() + testing::kWait));
  for (const Seen& phone : at_phones) {
    EXPECT_FALSE(phone.out_of_order);
    EXPECT_FALSE(phone.closed);
  }
  EXPECT_EQ(at_host.taps, kRounds);
  EXPECT_EQ(at_host.requests, kRounds);
}

// The phone that stops reading fills its socket buffers and then stops its writer; the host is
// held up for a while, then goes on without it, so the reading phone still gets everything.
TEST_F(RelayServerTest, AReaderThatStopsHoldsTheOthersUpOnlyForAWhile) {
  constexpr int kUpdates = 300; // about 20 MB: more than loopback socket buffers hold
  auto host = connect_host();
  auto reader = connect_named_phone(*host, "Reader");
  auto stuck = SilentClient::connect(port_, "/singer");
  ASSERT_NE(stuck, nullptr);
  ASSERT_TRUE(stuck->send(R"({"type":"connect_to_show","name":"Stuck"})"));
  ASSERT_TRUE(expect_text(*host, R"({"type":"singer_connected","name":"Stuck"})"));
  std::thread sender([&host] {
    for (int k = 0; k < kUpdates; ++k) {
      EXPECT_TRUE(host->send(big_update(k))) << k;
    }
  });
  for (int k = 0; k < kUpdates; ++k) {
    const Received got = reader->read();
    if (got.kind != Received::Kind::Text || got.text != big_update(k)) {
      ADD_FAILURE() << "update " << k << " did not arrive in its turn"; // texts too long to show
      break;
    }
  }
  sender.join();
  EXPECT_EQ(state_->singer_count(), 2U);
}

// A phone cut for reading slowly while its taps wait for room: every tap the relay had taken from
// it is still counted and reaches the host once the host reads again.
TEST_F(RelayServerTest, TapsTakenFromAPhoneCutForReadingSlowlyAllReachTheHost) {
  constexpr int kUpdates = 400;  // about 26 MB: the sleeper holds a few and falls 256 behind
  constexpr int kRequests = 250; // about 15 MB toward a host that has stopped reading
  constexpr int kTaps = 20;
  auto host = connect_host();
  auto reader = connect_named_phone(*host, "Reader");
  auto flood = connect_named_phone(*host, "Flood");
  auto sleeper = connect_named_phone(*host, "Sleeper");
  ASSERT_TRUE(reader && flood && sleeper);
  sleeper->pause_reading();

  // The sleeper's socket fills and it falls past the lag limit while the reader gets everything.
  std::jthread updates([&host] {
    for (int k = 0; k < kUpdates; ++k) {
      EXPECT_TRUE(host->send(big_update(k))) << k;
    }
  });
  for (WsClient* phone : {reader.get(), flood.get()}) {
    for (int k = 0; k < kUpdates; ++k) {
      const Received got = phone->read();
      ASSERT_EQ(got.kind, Received::Kind::Text) << k;
      ASSERT_EQ(got.text.size(), big_update(k).size()) << k;
    }
  }
  updates.join();

  // The host stops reading; requests pile up toward it until the host channel has no room.
  host->pause_reading();
  const std::string names = R"([")" + std::string(60 * 1024, 'n') + R"("])";
  std::jthread requests([&flood, &names] {
    for (int i = 0; i < kRequests; ++i) {
      EXPECT_TRUE(flood->send(R"({"type":"submit_request","song_id":)" + std::to_string(i) +
                              R"(,"singer_name":"Flood","singer_count":1,"singer_names":)" + names +
                              "}"))
          << i;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + testing::kWait;
  while (state_->host_channel().has_room() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(state_->host_channel().has_room());

  // The sleeper taps while nothing can be handled, then reads again and is cut for lagging.
  for (int t = 0; t < kTaps; ++t) {
    ASSERT_TRUE(sleeper->send(kApplause)) << t;
  }
  sleeper->resume_reading();
  Received drained = sleeper->read(std::chrono::milliseconds(500));
  while (drained.kind == Received::Kind::Text) {
    drained = sleeper->read(std::chrono::milliseconds(500));
  }

  // The host reads again: every request and every tap arrives.
  host->resume_reading();
  int taps = 0;
  int seen_requests = 0;
  while (taps < kTaps || seen_requests < kRequests) {
    const Received got = host->read();
    if (got.kind != Received::Kind::Text) {
      break;
    }
    taps += got.text == R"({"type":"applause_received"})" ? 1 : 0;
    seen_requests += got.text.starts_with(R"({"type":"new_request")") ? 1 : 0;
  }
  requests.join();
  EXPECT_EQ(seen_requests, kRequests);
  EXPECT_EQ(taps, kTaps);
  expect_closed(*sleeper);
}

} // namespace
} // namespace corvella::relay
