// The relay commands and the host's relay client against the real relay on loopback, with a
// test WebSocket client as a singer's phone. Every wait is bounded.
#include "corvella/host/relay/host_client.h"
#include "host_fixture.h"
#include "test_client.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace corvella::host::testing {
namespace {

using relay::testing::Received;
using relay::testing::WsClient;

class RelayCommandsTest : public HostFixture {
protected:
  ~RelayCommandsTest() override { (void)call("stop_local_server"); }

  // Waits up to ten seconds for an event of that name; its payload, or nothing.
  std::optional<std::string> wait_event(std::string_view name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& event : events_.events()) {
        if (event.name == name) {
          return event.payload;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  // Reads the phone's frames until one starts with `prefix`.
  static std::string read_until(WsClient& phone, std::string_view prefix) {
    for (int i = 0; i < 20; ++i) {
      const Received got = phone.read();
      if (got.kind != Received::Kind::Text) {
        return {};
      }
      if (got.text.starts_with(prefix)) {
        return got.text;
      }
    }
    return {};
  }

  std::uint16_t start() {
    const std::string info = ok("start_local_server", R"({"port":0})");
    const auto colon = info.find(":", info.find("0.0.0.0"));
    return static_cast<std::uint16_t>(std::stoi(info.substr(colon + 1)));
  }
};

TEST_F(RelayCommandsTest, LocalRelayCarriesRequestsAnnouncementsAndBrowses) {
  const std::uint16_t port = start();
  ASSERT_NE(port, 0);
  EXPECT_EQ(wait_event("host-connected"), json_string(fmt::format("ws://127.0.0.1:{}/host", port)));
  const std::string info = ok("get_server_info");
  EXPECT_TRUE(info.starts_with(fmt::format(R"({{"addr":"0.0.0.0:{}","port":{},"qr_data":"ws://)",
                                           port, port)))
      << info;
  EXPECT_TRUE(info.ends_with(fmt::format(R"(:{}/singer","connected":true}})", port))) << info;

  auto phone = WsClient::connect(port, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Bob"})"));
  EXPECT_EQ(wait_event("singer-connected"), R"("Bob")");
  EXPECT_EQ(ok("get_connected_singers"), "1");

  ASSERT_TRUE(phone->send(
      R"({"type":"submit_request","song_id":-5,"singer_name":"Bob","singer_count":1,"singer_names":[]})"));
  EXPECT_EQ(wait_event("singer-request"),
            R"({"singer_count":1,"singer_name":"Bob","singer_names":[],"song_id":-5})");

  add_singer("Ann");
  EXPECT_NE(read_until(*phone, R"({"type":"rotation_update")"), "");

  // Paging is clamped where the host reads it: page 0 becomes 1, a size of 0 becomes 1.
  ASSERT_TRUE(phone->send(R"({"type":"browse_library","query":"","page":0,"page_size":0})"));
  const std::string results = read_until(*phone, R"({"type":"library_results")");
  EXPECT_NE(results.find(R"("songs":[],"total_count":0,"page":1,"has_more":false)"),
            std::string::npos)
      << results;

  EXPECT_EQ(ok("stop_local_server"), "null");
  EXPECT_EQ(ok("get_server_info"), "null");
  EXPECT_EQ(ok("get_connected_singers"), "0");
}

TEST_F(RelayCommandsTest, DisconnectClosesTheClientAndTheRelayKeepsServing) {
  const std::uint16_t port = start();
  ASSERT_TRUE(wait_event("host-connected"));
  EXPECT_EQ(ok("disconnect_cloud_server"), "null");
  EXPECT_EQ(wait_event("host-disconnected"), "null");
  EXPECT_TRUE(ok("get_server_info").ends_with(R"("connected":false})"));
  EXPECT_NE(WsClient::connect(port, "/singer"), nullptr);
}

TEST_F(RelayCommandsTest, FailedRemoteConnectionsAreEventsNotErrors) {
  struct Case {
    const char* base_url;
  };
  for (const Case& c : {Case{"wss://127.0.0.1:1"}, Case{"ws://127.0.0.1:1//"}}) {
    SCOPED_TRACE(c.base_url);
    EXPECT_EQ(ok("connect_cloud_server",
                 fmt::format(R"({{"baseUrl":"{}","token":"s3cret&x"}})", c.base_url)),
              "null");
    const auto failed = wait_event("host-connection-failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->find("s3cret"), std::string::npos);
    (void)call("stop_local_server");
  }
  EXPECT_EQ(ok("get_server_info"), "null");
}

TEST(HostClientUrlTest, UrlFormsHideAndEncodeTheToken) {
  EXPECT_EQ(local_host_url(4000, "abc123"), "ws://127.0.0.1:4000/host?token=abc123");
  EXPECT_EQ(cloud_host_url("ws://relay.example//", "a&b#c d"),
            "ws://relay.example/ws/host?token=a%26b%23c%20d");
  EXPECT_EQ(shown_url("ws://relay.example/ws/host?token=x"), "ws://relay.example/ws/host");
}

TEST(HostClientTest, NeverStartedClientDropsMessagesAndIsNotConnected) {
  HostClient client;
  client.send(relay::host_message::SongCompleted{});
  EXPECT_FALSE(client.is_connected());
}

} // namespace
} // namespace corvella::host::testing
