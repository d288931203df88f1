// The host's relay client on the real relay under a real crowd: a crowd leaving at once, phones
// that stop reading while the host announces, a rotation too big for the relay, and a relay that
// goes away and comes back. Phones are the relay's test WebSocket clients; every wait is bounded.
#include "corvella/host/commands/announcements.h"
#include "corvella/host/commands/relay_commands.h"
#include "corvella/host/relay_client/host_client.h"
#include "corvella/relay/protocol/host_message.h"
#include "corvella/relay/runtime.h"
#include "corvella/relay/server.h"
#include "corvella/relay/testing/test_client.h"
#include "corvella/support/random.h"
#include "local_relay_fixture.h"
#include "relay_client_fixture.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvella::host::testing {
namespace {

using relay::testing::Received;
using relay::testing::SilentClient;
using relay::testing::WsClient;

// The local relay started through the relay commands, as the host runs a show.
class LocalRelayCrowdTest : public LocalRelayFixture {
protected:
  // Starts the relay and waits until the host's client has connected to it.
  std::uint16_t start() {
    const std::uint16_t port = LocalRelayFixture::start();
    EXPECT_TRUE(wait_count(events_, "host-connected", 1));
    return port;
  }

  bool reports_connected() { return ok("get_server_info").ends_with(R"("connected":true})"); }
};

TEST_F(LocalRelayCrowdTest, ACrowdLeavingAtOnceKeepsTheHostAndEveryLeaveArrives) {
  constexpr std::size_t kPhones = 300;
  const std::uint16_t port = start();
  std::vector<std::unique_ptr<SilentClient>> phones;
  for (std::size_t i = 0; i < kPhones; ++i) {
    phones.push_back(SilentClient::connect(port, "/singer"));
    ASSERT_NE(phones.back(), nullptr) << i;
    ASSERT_TRUE(
        phones.back()->send(fmt::format(R"({{"type":"connect_to_show","name":"p{}"}})", i)));
  }
  ASSERT_TRUE(wait_count(events_, "singer-connected", kPhones));
  phones.clear(); // every socket dropped at once, as when the venue's Wi-Fi goes

  EXPECT_TRUE(wait_count(events_, "singer-disconnected", kPhones));
  EXPECT_EQ(count_named(events_.events(), "host-disconnected"), 0U);
  EXPECT_TRUE(reports_connected());
  auto late = WsClient::connect(port, "/singer");
  ASSERT_NE(late, nullptr);
  ASSERT_TRUE(late->send(
      R"({"type":"submit_request","song_id":7,"singer_name":"Late","singer_count":1,"singer_names":[]})"));
  EXPECT_TRUE(wait_count(events_, "singer-request", 1));
}

// Host-typed names of 0.9 MB: the fifth singer's rotation update is larger than the relay takes.
TEST_F(LocalRelayCrowdTest, AnAnnouncementTooBigIsRefusedAndTheConnectionStays) {
  constexpr int kSingers = 5;
  const std::uint16_t port = start();
  auto phone = WsClient::connect(port, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Ann"})"));
  ASSERT_TRUE(wait_count(events_, "singer-connected", 1));
  set_library_folder(temp_.path() / "lib");
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < kSingers; ++i) {
    const std::string name(900'000, static_cast<char>('a' + i));
    make_file(fmt::format("lib/Artist/Song {}.zip", i));
    add_singer(name);
    (void)ok("add_song_request",
             fmt::format(R"({{"singerName":{},"songFilepath":"Artist/Song {}.zip",)"
                         R"("songTitle":"Song {}","songArtist":"Artist"}})",
                         json_string(name), i, i));
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Host client dropped a rotation_update message of "), std::string::npos)
      << errors.substr(0, 300);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors.substr(0, 300);

  maybe_send(state_->local_server, relay::host_message::SongCompleted{});
  EXPECT_EQ(read_until(*phone, R"({"type":"song_completed")"), R"({"type":"song_completed"})");
  EXPECT_EQ(count_named(events_.events(), "host-disconnected"), 0U);
  EXPECT_TRUE(reports_connected());
}

// The relay client's fixture with a relay of the test's own on 127.0.0.1 in place of the scripted
// peer; the relay can be taken away and started again on the same port with the same host token.
class RelayClientCrowdTest : public RelayClientFixture {
protected:
  RelayClientCrowdTest() { start_relay(0); }
  // The client and its runtime go before the relay.
  ~RelayClientCrowdTest() override {
    client_ = HostClient();
    runtime_.reset();
    relay_runtime_.reset();
  }

  void start_relay(std::uint16_t port) {
    random_.emplace(7); // the same seed: the same host token every time
    state_ = relay::ServerState::create(*random_);
    relay_runtime_ = std::make_unique<relay::Runtime>(2);
    auto bound = relay_runtime_->block_on(relay::run_server_with_host(state_, "127.0.0.1", port));
    ASSERT_TRUE(bound.has_value()) << bound.error().message();
    port_ = bound->port();
  }
  void stop_relay() {
    relay_runtime_.reset();
    state_.reset();
  }
  void connect_client() {
    client_.connect_local(*runtime_, app_, db_path_, port_, state_->host_token());
    ASSERT_TRUE(wait_count(events_, "host-connected", 1));
  }

  std::optional<support::SeededRandom> random_;
  std::shared_ptr<relay::ServerState> state_;
  std::unique_ptr<relay::Runtime> relay_runtime_;
  std::uint16_t port_ = 0;
};

// The k-th announcement, about 4 KB of rounds.
relay::HostMessage announcement(int k) {
  relay::host_message::RotationUpdate update;
  for (std::uint32_t round = 1; round <= 30; ++round) {
    relay::SingerRoundView view{round, {}};
    for (int s = 0; s < 8; ++s) {
      view.singers.push_back(fmt::format("Singer {:03}", round * 10 + s));
    }
    update.rounds.push_back(std::move(view));
  }
  update.current_round = static_cast<std::uint32_t>(k);
  return update;
}

// Phones whose screens locked with their sockets open hold the reading phones up only briefly,
// however many of them there are.
TEST_F(RelayClientCrowdTest, SleepingPhonesDoNotHoldTheReadingPhonesUp) {
  constexpr int kSleepers = 20;
  constexpr int kReaders = 5;
  constexpr int kAnnouncements = 2000;
  connect_client();
  const auto named = [](auto phone, std::string_view name) {
    EXPECT_TRUE(phone &&
                phone->send(fmt::format(R"({{"type":"connect_to_show","name":"{}"}})", name)));
    return phone;
  };
  std::vector<std::unique_ptr<SilentClient>> sleepers;
  for (int i = 0; i < kSleepers; ++i) {
    sleepers.push_back(named(SilentClient::connect(port_, "/singer"), fmt::format("s{}", i)));
    ASSERT_NE(sleepers.back(), nullptr);
  }
  std::vector<std::unique_ptr<WsClient>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(named(WsClient::connect(port_, "/singer"), fmt::format("r{}", i)));
    ASSERT_NE(readers.back(), nullptr);
  }
  ASSERT_TRUE(wait_count(events_, "singer-connected", kSleepers + kReaders));

  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kAnnouncements; ++k) {
    client_.send(announcement(k));
  }
  for (auto& reader : readers) {
    for (int k = 0; k < kAnnouncements; ++k) {
      const Received got = reader->read();
      ASSERT_EQ(got.kind, Received::Kind::Text) << k;
      ASSERT_NE(got.text.find(fmt::format(R"("current_round":{},)", k)), std::string::npos) << k;
    }
  }
  // Without sleepers this takes well under a second even under the sanitizers; each sleeper that
  // held the readers up on its own would add seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(count_named(events_.events(), "host-disconnected"), 0U);
}

// The relay goes away: "host-disconnected" once, the client reports itself not connected, and
// when the relay is back on its port the client is too.
TEST_F(RelayClientCrowdTest, TheClientComesBackWhenTheRelayDoes) {
  connect_client();
  EXPECT_TRUE(client_.is_connected());
  const std::uint16_t port = port_;
  stop_relay();
  ASSERT_TRUE(wait_count(events_, "host-disconnected", 1));
  EXPECT_FALSE(client_.is_connected());

  start_relay(port);
  ASSERT_TRUE(wait_count(events_, "host-connected", 2));
  EXPECT_TRUE(client_.is_connected());
  EXPECT_EQ(count_named(events_.events(), "host-disconnected"), 1U);
  EXPECT_EQ(count_named(events_.events(), "host-connection-failed"), 0U);
  auto phone = WsClient::connect(port_, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Ann"})"));
  EXPECT_TRUE(wait_count(events_, "singer-connected", 1));
  client_.send(relay::host_message::SongCompleted{});
  EXPECT_EQ(read_until(*phone, R"({"type":"song_completed")"), R"({"type":"song_completed"})");
}

} // namespace
} // namespace corvella::host::testing
