// The host's relay client against a scripted relay peer: the URL the relay sees, the connection
// events in order, connection failures, the relay ending the connection, and the order of the
// outgoing queue. Every wait is bounded.
#include "corvella/host/relay_client/host_client.h"

#include "corvella/support/testing/log_capture.h"
#include "library_test_support.h"
#include "relay_client_fixture.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace corvella::host::testing {
namespace {

using HostClientTest = RelayClientFixture;

std::vector<std::string> names_of(const std::vector<RecordedEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) {
    names.push_back(event.name);
  }
  return names;
}

// A loopback port on which nothing listens.
std::uint16_t closed_port() {
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

TEST_F(HostClientTest, RelaySeesTheHostRouteWithThePercentEncodedToken) {
  struct Case {
    std::string token;
    std::string query;
  };
  const Case cases[] = {
      {"abc123-._~", "token=abc123-._~"},
      {"a&b#c d", "token=a%26b%23c%20d"},
      {"\xC3\xA9/?=+%", "token=%C3%A9%2F%3F%3D%2B%25"},
      {"", "token="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    FakeRelayPeer peer;
    HostClient client;
    client.connect_cloud(*runtime_, app_, db_path_, peer.base_url() + "//", c.token);
    EXPECT_EQ(peer.wait_target(), "/ws/host?" + c.query);
    client.close();
  }
}

TEST_F(HostClientTest, IPv6AddressInBracketsConnects) {
  std::unique_ptr<FakeRelayPeer> peer;
  try {
    peer = std::make_unique<FakeRelayPeer>("::1");
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
  }
  client_.connect_cloud(*runtime_, app_, db_path_, peer->base_url(), "t");
  EXPECT_EQ(peer->wait_target(), "/ws/host?token=t");
  EXPECT_EQ(wait_event("host-connected"), fmt::format(R"("{}/ws/host")", peer->base_url()));
}

TEST_F(HostClientTest, OpenConnectionTellsItsShownUrlAndRelayedEventsFollowInOrder) {
  ::testing::internal::CaptureStderr();
  connect("s3cret&more");
  ASSERT_TRUE(peer_.wait_target());
  ASSERT_TRUE(wait_event("host-connected"));
  EXPECT_TRUE(client_.is_connected());
  ASSERT_TRUE(peer_.send(R"({"type":"singer_connected","name":"Ann"})"));
  ASSERT_TRUE(peer_.send(R"({"type":"applause_received"})"));
  const auto events = wait_events(3);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  const std::vector<RecordedEvent> expected = {
      {"host-connected", fmt::format(R"("{}/ws/host")", peer_.base_url())},
      {"singer-connected", R"("Ann")"},
      {"applause-received", "null"},
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(errors, "");
}

// The relay ending the connection is told at once: the client reports itself not connected and
// "host-disconnected" comes without waiting for another message to be sent; then the client
// connects again by itself, and what was sent meanwhile goes out on the new connection.
TEST_F(HostClientTest, RelayClosingIsToldAtOnceAndTheClientComesBack) {
  connect_and_wait();
  ASSERT_TRUE(peer_.close());
  EXPECT_EQ(wait_event("host-disconnected"), "null");
  EXPECT_FALSE(client_.is_connected());
  EXPECT_TRUE(client_.is_running());
  client_.send(relay::host_message::SongCompleted{});
  const auto events = wait_events(3);
  EXPECT_EQ(names_of(events),
            (std::vector<std::string>{"host-connected", "host-disconnected", "host-connected"}));
  EXPECT_TRUE(client_.is_connected());
  EXPECT_EQ(peer_.next_message(), R"({"type":"song_completed"})");
}

TEST_F(HostClientTest, ClosingTheClientEndsItsOpenConnectionForGood) {
  connect_and_wait();
  client_.close();
  EXPECT_EQ(wait_event("host-disconnected"), "null");
  EXPECT_TRUE(wait_stopped(client_));
  EXPECT_FALSE(client_.is_connected());
  client_.send(relay::host_message::SongCompleted{});
  EXPECT_EQ(peer_.next_message(std::chrono::milliseconds(700)), std::nullopt)
      << "no new connection after the first pause between tries";
}

// A relay that completes the upgrade and then never reads again, as a relay whose machine hangs:
// the host's writes stop once the socket buffers are full.
class DeafPeer {
public:
  // The host's end of the connection as the kernel holds it.
  struct SendQueue {
    int queued = 0;        // bytes written and not yet acknowledged by the relay, sent or not
    int unsent = 0;        // of those, bytes not sent yet
    bool writable = false; // whether the socket would take more
  };

  DeafPeer() : acceptor_(context_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    acceptor_.async_accept(ws_.next_layer(), [this](boost::beast::error_code error) {
      if (!error) {
        boost::beast::error_code ignored;
        host_port_ = ws_.next_layer().remote_endpoint(ignored).port();
        ws_.async_accept([](boost::beast::error_code) {});
      }
    });
    // Runs until the upgrade is answered (or the peer is destroyed); nothing is read after it.
    thread_ = std::thread([this] { context_.run(); });
  }
  ~DeafPeer() {
    boost::asio::post(context_, [this] {
      boost::beast::error_code ignored;
      acceptor_.close(ignored);
      ws_.next_layer().close(ignored);
    });
    thread_.join();
  }
  DeafPeer(const DeafPeer&) = delete;
  DeafPeer& operator=(const DeafPeer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // The host's socket (one of this process's, found by its two ports) as it stands now; nothing
  // before the host has connected.
  [[nodiscard]] std::optional<SendQueue> host_send_queue() const {
    const std::uint16_t host = host_port_;
    if (host == 0) {
      return std::nullopt;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      const std::string name = entry.path().filename().string();
      int fd = -1;
      std::from_chars(name.data(), name.data() + name.size(), fd);
      if (fd < 0 || port_of(fd, ::getsockname) != host || port_of(fd, ::getpeername) != port_) {
        continue;
      }
      SendQueue queue;
      pollfd poll_fd{fd, POLLOUT, 0};
      queue.writable = ::poll(&poll_fd, 1, 0) == 1 && (poll_fd.revents & POLLOUT) != 0;
      if (::ioctl(fd, SIOCOUTQ, &queue.queued) != 0 ||
          ::ioctl(fd, SIOCOUTQNSD, &queue.unsent) != 0) {
        return std::nullopt;
      }
      return queue;
    }
    return std::nullopt;
  }

private:
  // The IPv4 port of one end of socket `fd`, as `get` (getsockname or getpeername) tells it; 0
  // for anything else.
  template <class Get> static std::uint16_t port_of(int fd, Get get) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (get(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        address.sin_family != AF_INET) {
      return 0;
    }
    return ntohs(address.sin_port);
  }

  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{context_};
  std::thread thread_;
  std::uint16_t port_ = 0;
  std::atomic<std::uint16_t> host_port_{0}; // set once the host's connection is accepted
};

// Closing while a write waits on a relay that stopped reading: the reader's end empties the queue
// first, and the write, cancelled with the read, ends after it and must leave that empty queue
// alone. On one thread (no library browse here, so one serves) that order is the only one: the
// read is cancelled before the write.
TEST_F(HostClientTest, ClosingWhileAWriteWaitsOnARelayThatStoppedReading) {
  DeafPeer deaf;
  relay::Runtime one_thread(1);
  HostClient client;
  client.connect_local(one_thread, app_, db_path_, deaf.port(), "t");
  ASSERT_TRUE(wait_event("host-connected"));
  for (int i = 0; i < 10; ++i) {
    client.send(relay::host_message::SongPlaying{std::string(3'000'000, 'a'), "Song", 1});
  }
  // The writes fill the socket buffers and wait: the host's socket takes no more, and all it has
  // sent is acknowledged, so nothing moves until the relay reads, which it never does.
  std::optional<DeafPeer::SendQueue> seen;
  const bool waiting = wait_until([&] {
    seen = deaf.host_send_queue();
    return seen && !seen->writable && seen->queued > 0 && seen->unsent == seen->queued;
  });
  ASSERT_TRUE(waiting) << "the host's writes never came to wait; last seen: "
                       << (seen
                               ? fmt::format("{} bytes queued, {} of them unsent, {}", seen->queued,
                                             seen->unsent, seen->writable ? "writable" : "full")
                               : "no connection of the host");
  client.close();
  EXPECT_EQ(wait_event("host-disconnected"), "null");
  EXPECT_TRUE(wait_stopped(client));
  // The cancelled write ends on the runtime, after the reader's end, before the runtime goes.
  EXPECT_TRUE(wait_until([&] { return client.is_wound_down(); }))
      << "the closed session still has a task on the runtime (running: " << client.is_running()
      << ")";
  client.send(relay::host_message::SongCompleted{});
  EXPECT_FALSE(client.is_connected());
}

TEST_F(HostClientTest, MessagesSentBeforeTheConnectionOpensGoOutInOrder) {
  connect();
  client_.send(relay::host_message::SongPlaying{"Ann", "Song", 2});
  client_.send(relay::host_message::SongCompleted{});
  EXPECT_EQ(peer_.next_message(),
            R"({"type":"song_playing","singer_name":"Ann","song_title":"Song","round":2})");
  EXPECT_EQ(peer_.next_message(), R"({"type":"song_completed"})");
}

// Failures to connect are told on standard error and, past the URL, by an event; the token is in
// none of them (nor in any line logged through the logging facade), and no "host-disconnected"
// follows.
TEST_F(HostClientTest, FailedConnectionsAreToldWithoutTheToken) {
  const support::testing::LogCapture logs;
  const std::uint16_t port = closed_port();
  struct Case {
    std::string url;
    std::string line_start;
    std::optional<std::string> failure; // the "host-connection-failed" payload
  };
  const Case cases[] = {
      {"ws://bad host/ws/host?token=s3cret",
       "Host client invalid URL 'ws://bad host/ws/host': ", std::nullopt},
      {fmt::format("ws://127.0.0.1:{}/ws/host?token=s3cret", port),
       fmt::format("Host client failed to connect to ws://127.0.0.1:{}/ws/host: Connection "
                   "refused\n",
                   port),
       R"("Connection refused")"},
      {fmt::format("wss://127.0.0.1:{}/ws/host?token=s3cret", port),
       fmt::format("Host client failed to connect to wss://127.0.0.1:{}/ws/host: ", port), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingEventSink sink;
    HostClient client;
    ::testing::internal::CaptureStderr();
    client.start(*runtime_, AppHandle(sink, windows_), db_path_, c.url);
    const bool ended = sink.wait_until(
        [&](const auto& events) { return !c.failure || !events.empty(); }, kEventWait);
    // The line is written before the session ends.
    const bool fell = wait_stopped(client);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(fell);
    EXPECT_TRUE(errors.starts_with(c.line_start)) << errors;
    EXPECT_TRUE(errors.ends_with("\n"));
    EXPECT_EQ(errors.find("s3cret"), std::string::npos) << errors;
    const auto events = sink.events();
    ASSERT_EQ(events.size(), c.failure ? 1u : 0u);
    if (c.failure) {
      EXPECT_EQ(events[0].name, "host-connection-failed");
      if (!c.failure->empty()) {
        EXPECT_EQ(events[0].payload, *c.failure);
      }
      EXPECT_EQ(events[0].payload.find("s3cret"), std::string::npos);
    }
    EXPECT_FALSE(client.is_connected());
  }
  for (const auto& [level, line] : logs.lines()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

TEST(HostClientUrlTest, UrlFormsHideAndEncodeTheToken) {
  EXPECT_EQ(local_host_url(4000, "abc123"), "ws://127.0.0.1:4000/host?token=abc123");
  EXPECT_EQ(cloud_host_url("ws://relay.example//", "a&b#c d"),
            "ws://relay.example/ws/host?token=a%26b%23c%20d");
  EXPECT_EQ(shown_url("ws://relay.example/ws/host?token=x?y"), "ws://relay.example/ws/host");
  EXPECT_EQ(shown_url("ws://127.0.0.1:9/host"), "ws://127.0.0.1:9/host");
}

TEST(HostClientValueTest, NeverStartedClientDropsMessagesAndIsNotConnected) {
  HostClient client;
  client.send(relay::host_message::SongCompleted{});
  EXPECT_FALSE(client.is_connected());
  EXPECT_FALSE(client.is_running());
  EXPECT_TRUE(client.is_wound_down());
}

} // namespace
} // namespace corvella::host::testing
