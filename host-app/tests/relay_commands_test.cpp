// The relay commands and the host's relay client against the real relay on loopback, with a
// test WebSocket client as a singer's phone. Every wait is bounded.
#include "corvella/host/commands/relay_commands.h"

#include "corvella/host/relay_client/host_client.h"
#include "corvella/relay/testing/test_client.h"
#include "local_relay_fixture.h"

#include <boost/asio/ip/address_v4.hpp>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>

namespace corvella::host::testing {
namespace {

using relay::testing::WsClient;

using RelayCommandsTest = LocalRelayFixture;

// A phone's frames looked through for the one awaited.
constexpr std::size_t kFramesLooked = 20;

// One show on the local relay: the host client joins on /host, a phone joins and requests a song,
// adding a singer reaches the phone as a rotation update, a browse gets results, and stopping
// clears the server info and the singer count.
TEST_F(RelayCommandsTest, LocalRelayCarriesRequestsAnnouncementsAndBrowses) {
  const std::uint16_t port = start();
  // A port of 0 means the start failed.
  ASSERT_NE(port, 0);
  EXPECT_EQ(wait_event("host-connected"), json_string(fmt::format("ws://127.0.0.1:{}/host", port)));
  // Only the prefix and suffix are compared because the host part of qr_data comes from
  // reachable_address and depends on this machine's interfaces.
  const std::string info = ok("get_server_info");
  EXPECT_TRUE(info.starts_with(
      fmt::format(R"({{"addr":"0.0.0.0:{}","port":{},"qr_data":"ws://)", port, port)))
      << info;
  EXPECT_TRUE(info.ends_with(fmt::format(R"(:{}/singer","connected":true}})", port))) << info;

  auto phone = WsClient::connect(port, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Bob"})"));
  EXPECT_EQ(wait_event("singer-connected"), R"("Bob")");
  EXPECT_EQ(ok("get_connected_singers"), "1");

  ASSERT_TRUE(phone->send(
      R"({"type":"submit_request","song_id":-5,"singer_name":"Bob","singer_count":1,"singer_names":[]})"));
  // The payload lists the request's fields in alphabetical order, without the type field the phone
  // sent.
  EXPECT_EQ(wait_event("singer-request"),
            R"({"singer_count":1,"singer_name":"Bob","singer_names":[],"song_id":-5})");

  add_singer("Ann");
  // read_until gives up after kFramesLooked frames and returns an empty string if the frame never
  // came.
  EXPECT_NE(read_until(*phone, R"({"type":"rotation_update")", kFramesLooked), "");

  // Paging is clamped where the host reads it: page 0 becomes 1, a size of 0 becomes 1.
  ASSERT_TRUE(phone->send(R"({"type":"browse_library","query":"","page":0,"page_size":0})"));
  // The library is empty, so the results carry no songs and a total of 0.
  const std::string results = read_until(*phone, R"({"type":"library_results")", kFramesLooked);
  EXPECT_NE(results.find(R"("songs":[],"total_count":0,"page":1,"has_more":false)"),
            std::string::npos)
      << results;

  EXPECT_EQ(ok("stop_local_server"), "null");
  EXPECT_EQ(ok("get_server_info"), "null");
  EXPECT_EQ(ok("get_connected_singers"), "0");
}

// Disconnecting ends only the host's client: a "host-disconnected" event, a false connected flag,
// and the relay still accepting phones.
TEST_F(RelayCommandsTest, DisconnectClosesTheClientAndTheRelayKeepsServing) {
  const std::uint16_t port = start();
  ASSERT_TRUE(wait_event("host-connected"));
  EXPECT_EQ(ok("disconnect_cloud_server"), "null");
  EXPECT_EQ(wait_event("host-disconnected"), "null");
  EXPECT_TRUE(ok("get_server_info").ends_with(R"("connected":false})"));
  EXPECT_NE(WsClient::connect(port, "/singer"), nullptr);
}

// Each start leaves the relays before it listening until the stop; the address and the client
// follow the latest, and the client it replaced is closed.
TEST_F(RelayCommandsTest, SecondStartKeepsTheFirstRelayAndFollowsTheSecond) {
  const std::uint16_t first = start();
  ASSERT_TRUE(wait_event("host-connected"));
  const std::uint16_t second = start();
  ASSERT_NE(second, first);
  // The second argument asks for the second "host-connected", the one for the new relay; the first
  // client's closing then shows as "host-disconnected".
  EXPECT_EQ(wait_event("host-connected", 2),
            json_string(fmt::format("ws://127.0.0.1:{}/host", second)));
  EXPECT_EQ(wait_event("host-disconnected"), "null");
  const std::string info = ok("get_server_info");
  EXPECT_TRUE(info.starts_with(fmt::format(R"({{"addr":"0.0.0.0:{}","port":{},)", second, second)))
      << info;
  EXPECT_TRUE(info.ends_with(fmt::format(R"(:{}/singer","connected":true}})", second))) << info;
  // Both relays answer /health with 200 until the stop, after which neither port answers.
  for (const std::uint16_t port : {first, second}) {
    const auto health = relay::testing::http_request(port, "GET", "/health");
    ASSERT_TRUE(health) << port;
    EXPECT_EQ(health->status, 200);
  }
  EXPECT_EQ(ok("stop_local_server"), "null");
  for (const std::uint16_t port : {first, second}) {
    EXPECT_FALSE(relay::testing::http_request(port, "GET", "/health")) << port;
  }
}

TEST_F(RelayCommandsTest, StartOnAPortInUseFailsAndKeepsTheRunningRelay) {
  const std::uint16_t port = start();
  ASSERT_TRUE(wait_event("host-connected"));
  const std::string before = ok("get_server_info");
  // Reusing the running relay's own port makes the bind fail with the system's text.
  EXPECT_EQ(refused("start_local_server", fmt::format(R"({{"port":{}}})", port)),
            "Address already in use");
  EXPECT_EQ(ok("get_server_info"), before);
  EXPECT_TRUE(before.ends_with(R"("connected":true})")) << before;
  // The only event is the first "host-connected", so the failed start emitted none and left the
  // client connected.
  EXPECT_EQ(events_.events().size(), 1u);
  auto phone = WsClient::connect(port, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Bob"})"));
  EXPECT_EQ(wait_event("singer-connected"), R"("Bob")");
}

TEST_F(RelayCommandsTest, FailedRemoteConnectionsAreEventsNotErrors) {
  struct Case {
    const char* base_url;
  };
  std::size_t attempt = 0;
  // One case uses wss to port 1 and the other a path with a doubled slash; both must fail after
  // the command has already returned null.
  for (const Case& c : {Case{"wss://127.0.0.1:1"}, Case{"ws://127.0.0.1:1//"}}) {
    SCOPED_TRACE(c.base_url);
    EXPECT_EQ(ok("connect_cloud_server",
                 fmt::format(R"({{"baseUrl":"{}","token":"s3cret&x"}})", c.base_url)),
              "null");
    // attempt counts the failure events so far, so each case waits for its own.
    const auto failed = wait_event("host-connection-failed", ++attempt);
    ASSERT_TRUE(failed);
    // The token, which contains a URL-special character, must not appear in the failure's payload.
    EXPECT_EQ(failed->find("s3cret"), std::string::npos);
    (void)call("stop_local_server");
  }
  EXPECT_EQ(ok("get_server_info"), "null");
}

// Phones cannot open "0.0.0.0": a relay on every interface is named by an address of this
// machine; a relay bound to one address keeps it.
TEST(ReachableAddressTest, EveryInterfaceBecomesAnAddressPhonesCanOpen) {
  EXPECT_EQ(commands::reachable_address("127.0.0.1:4000"), "127.0.0.1:4000");
  EXPECT_EQ(commands::reachable_address("192.168.1.20:80"), "192.168.1.20:80");
  const std::string reachable = commands::reachable_address("0.0.0.0:4000");
  ASSERT_TRUE(reachable.ends_with(":4000")) << reachable;
  boost::system::error_code error;
  const auto ip = boost::asio::ip::make_address_v4(
      reachable.substr(0, reachable.size() - std::string_view(":4000").size()), error);
  EXPECT_FALSE(error) << reachable;
  EXPECT_FALSE(ip.is_unspecified()) << reachable;
}

} // namespace
} // namespace corvella::host::testing
