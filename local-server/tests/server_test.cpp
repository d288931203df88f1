// The relay server end to end: real listener on 127.0.0.1 port 0, real WebSocket clients.
#include "corvella/relay/server.h"

#include "corvella/relay/runtime.h"
#include "corvella/relay/testing/test_client.h"
#include "corvella/support/log.h"
#include "corvella/support/random.h"
#include "corvella/support/testing/log_capture.h"
#include "server_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvella::relay {
namespace {

using testing::http_request;
using testing::Received;
using testing::RelayServerTest;
using testing::WsClient;

// Content type every 200 reply from the plain routes must carry.
constexpr const char* kPlainText = "text/plain; charset=utf-8";

using support::testing::LogCapture;

TEST_F(RelayServerTest, RoutesAnswerWithTheirTexts) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;
  };
  // Query strings do not affect routing, a trailing slash does ("/health/" is 404); a known path
  // with the wrong method gives 405, an unknown path 404 for any method.
  const std::vector<Case> cases = {
      {"GET", "/health", 200, "OK"},
      {"GET", "/health?x=1", 200, "OK"},
      {"GET", "/", 200,
       "Local Corvella Karaoke server is running. Connect via /singer (WebSocket)."},
      {"GET", "/?a=b", 200,
       "Local Corvella Karaoke server is running. Connect via /singer (WebSocket)."},
      {"GET", "/health/", 404, ""},
      {"GET", "/nope", 404, ""},
      {"POST", "/health", 405, ""},
      {"POST", "/", 405, ""},
      {"POST", "/singer", 405, ""},
      {"PUT", "/nope", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const auto reply = http_request(port_, c.method, c.target);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    // Only successful replies are checked for content type; the error replies are expected to have
    // empty bodies.
    if (c.status == 200) {
      EXPECT_EQ(reply->content_type, kPlainText);
    }
  }
}

// Without WebSocket upgrade headers both socket routes answer 400, even with the right token, and
// no singer is registered.
TEST_F(RelayServerTest, PlainGetOfAWebSocketRouteIsRefusedAndRegistersNothing) {
  const auto singer = http_request(port_, "GET", "/singer");
  ASSERT_TRUE(singer.has_value());
  EXPECT_EQ(singer->status, 400);
  const auto host = http_request(port_, "GET", "/host?token=" + state_->host_token());
  ASSERT_TRUE(host.has_value());
  EXPECT_EQ(host->status, 400);
  EXPECT_EQ(state_->singer_count(), 0U);
}

TEST_F(RelayServerTest, HostRouteRequiresTheToken) {
  // Each refused target gets 403: no token, an empty one, a wrong value, the token under another
  // key, and the token with one extra character.
  for (const std::string& target : std::vector<std::string>{
           "/host", "/host?token=", "/host?token=00000000000000000000000000000000",
           "/host?tok=" + state_->host_token(), "/host?token=" + state_->host_token() + "0"}) {
    SCOPED_TRACE(target);
    int status = 0;
    EXPECT_EQ(WsClient::connect(port_, target, &status), nullptr);
    EXPECT_EQ(status, 403);
  }
  int status = 0;
  // The token is found among other query parameters; 101 is the protocol-switch status of an
  // accepted upgrade.
  auto host = WsClient::connect(port_, "/host?x=1&token=" + state_->host_token(), &status);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(status, 101);
  auto phone = connect_named_phone(*host, "Ann"); // the accepted host is served
}

TEST_F(RelayServerTest, SecondStartOnABusyPortFailsAndTheFirstKeepsServing) {
  // Binding the already bound port fails with an Os error carrying the system's text, and the
  // first listener still answers.
  auto second = runtime_->block_on(run_server_with_host(state_, "127.0.0.1", port_));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind, IoError::Kind::Os);
  EXPECT_EQ(second.error().message(), "Address already in use");
  const auto reply = http_request(port_, "GET", "/health");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, "OK");
}

TEST_F(RelayServerTest, AddressesThatDoNotParseAreInvalidInput) {
  // The host must be a literal dotted IPv4 address with no port; a name, IPv6, a three-part
  // address, an empty string and host:port all give InvalidInput.
  for (const char* host : {"localhost", "::1", "1.2.3", "", "127.0.0.1:80"}) {
    SCOPED_TRACE(host);
    auto result = runtime_->block_on(run_server_with_host(state_, host, 0));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, IoError::Kind::InvalidInput);
    EXPECT_EQ(result.error().message(), "invalid socket address syntax");
  }
}

// A submit_request as the first frame names the connection after its singer_name: the host hears
// singer_connected before the forwarded request.
TEST_F(RelayServerTest, FirstSubmitRequestNamesTheConnection) {
  auto host = connect_host();
  auto phone = WsClient::connect(port_, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->send(
      R"({"type":"submit_request","song_id":5,"singer_name":"Bob","singer_count":1,"singer_names":["Bob"]})"));
  expect_text(*host, R"({"type":"singer_connected","name":"Bob"})");
  expect_text(
      *host,
      R"({"type":"new_request","singer_name":"Bob","song_id":5,"singer_count":1,"singer_names":["Bob"]})");
  EXPECT_EQ(state_->singer_count(), 1U);
}

TEST_F(RelayServerTest, FirstBrowseIsAnonymousWithAFreshRequestId) {
  auto host = connect_host();
  auto phone = WsClient::connect(port_, "/singer");
  ASSERT_NE(phone, nullptr);
  // A browse as the first frame registers the connection under "anonymous".
  const std::string browse = R"({"type":"browse_library","query":"love","page":1,"page_size":20})";
  ASSERT_TRUE(phone->send(browse));
  expect_text(*host, R"({"type":"singer_connected","name":"anonymous"})");
  std::vector<std::string> ids;
  // The first pass reads the browse already sent; the second pass sends it again before reading,
  // so each forwarded copy gets its own id.
  for (int i = 0; i < 2; ++i) {
    if (i == 1) {
      ASSERT_TRUE(phone->send(browse));
    }
    const Received got = host->read();
    ASSERT_EQ(got.kind, Received::Kind::Text);
    auto message = read_server_to_host_message(got.text);
    ASSERT_TRUE(message.has_value()) << got.text;
    const auto* forwarded = std::get_if<server_to_host::BrowseLibraryForwarded>(&*message);
    ASSERT_NE(forwarded, nullptr) << got.text;
    EXPECT_EQ(forwarded->singer_name, "anonymous");
    EXPECT_EQ(forwarded->query, "love");
    EXPECT_EQ(forwarded->page, 1);
    EXPECT_EQ(forwarded->page_size, 20);
    EXPECT_EQ(forwarded->request_id.size(), 36U);
    // 36 characters with '4' at index 14 is the v4 UUID text shape also checked in the state
    // tests.
    EXPECT_EQ(forwarded->request_id[14], '4');
    ids.push_back(forwarded->request_id);
  }
  EXPECT_NE(ids[0], ids[1]);
  expect_quiet(*phone); // the id is not told to the phone
}

TEST_F(RelayServerTest, TheFirstNameSticks) {
  auto host = connect_host();
  auto phone = connect_named_phone(*host, "Ann");
  // The singer_name "Bob" in the request is replaced by the connection's name when forwarded.
  ASSERT_TRUE(phone->send(
      R"({"type":"submit_request","song_id":1,"singer_name":"Bob","singer_count":1,"singer_names":[]})"));
  expect_text(
      *host,
      R"({"type":"new_request","singer_name":"Ann","song_id":1,"singer_count":1,"singer_names":[]})");
  // A later connect_to_show neither renames nor registers anything: the pause is reported under
  // Ann and "Zed" has no entry.
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Zed"})"));
  ASSERT_TRUE(phone->send(R"({"type":"pause_self"})"));
  expect_text(*host, R"({"type":"singer_paused","name":"Ann"})");
  EXPECT_TRUE(state_->find_singer("Ann")->paused);
  EXPECT_FALSE(state_->find_singer("Zed").has_value());
}

TEST_F(RelayServerTest, UnreadableFirstFrameClosesWithAWarning) {
  LogCapture log;
  auto host = connect_host();
  auto phone = WsClient::connect(port_, "/singer");
  ASSERT_NE(phone, nullptr);
  // An unknown type as the first frame closes the phone and logs one warning that starts with the
  // prefix and includes the frame.
  ASSERT_TRUE(phone->send(R"({"type":"dance"})"));
  expect_closed(*phone);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].first, support::LogLevel::Warn);
  EXPECT_EQ(lines[0].second.rfind("Failed to parse singer message: ", 0), 0U) << lines[0].second;
  EXPECT_NE(lines[0].second.find("dance"), std::string::npos) << lines[0].second;

  auto binary_first = WsClient::connect(port_, "/singer");
  ASSERT_NE(binary_first, nullptr);
  // A binary first frame also closes the connection, but without any log line.
  ASSERT_TRUE(binary_first->send_binary(R"({"type":"pause_self"})"));
  expect_closed(*binary_first);
  EXPECT_EQ(log.lines().size(), 1U); // silently
  // The hosts heard of neither: the next thing they hear is the next phone.
  auto next = connect_named_phone(*host, "Cy");
  // One entry, Cy's, so neither closed phone left a registry entry behind.
  EXPECT_EQ(state_->singer_count(), 1U);
}

TEST_F(RelayServerTest, EachSingerMessageReachesTheHostInItsForm) {
  LogCapture log;
  auto host = connect_host();
  auto phone = connect_named_phone(*host, "Ann");
  // These six social types are forwarded to no one; each produces one Debug log line naming the
  // sender.
  const std::vector<std::string> social = {
      R"({"type":"respond_to_group_invite","request_id":"r","accept":true})",
      R"({"type":"proceed_with_partial_group","request_id":"r"})",
      R"({"type":"create_band","name":"B","members":[]})",
      R"({"type":"respond_to_band_invite","band_id":"b","accept":false})",
      R"({"type":"leave_band","band_id":"b"})",
      R"({"type":"find_duets","friend_id":"f"})",
  };
  for (const auto& m : social) {
    ASSERT_TRUE(phone->send(m));
  }
  ASSERT_TRUE(phone->send("not json")); // later unreadable frames are dropped silently
  ASSERT_TRUE(phone->send_binary("\x01\x02"));
  ASSERT_TRUE(phone->send(
      R"({"type":"submit_request","song_id":-5,"singer_name":"X","singer_count":2,"singer_names":["Ann","Bo"]})"));
  ASSERT_TRUE(phone->send(R"({"type":"cancel_request","request_id":"req-1"})"));
  ASSERT_TRUE(phone->send(R"({"type":"pause_self"})"));
  ASSERT_TRUE(phone->send(R"({"type":"unpause_self"})"));
  ASSERT_TRUE(phone->send(R"({"type":"send_applause"})"));
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Ann"})"));
  // The host hears only these, in send order: the social messages, the unreadable frames and the
  // repeated connect_to_show add nothing in between.
  expect_text(
      *host,
      R"({"type":"new_request","singer_name":"Ann","song_id":-5,"singer_count":2,"singer_names":["Ann","Bo"]})");
  expect_text(*host, R"({"type":"request_cancelled","request_id":"req-1"})");
  expect_text(*host, R"({"type":"singer_paused","name":"Ann"})");
  expect_text(*host, R"({"type":"singer_unpaused","name":"Ann"})");
  expect_text(*host, R"({"type":"applause_received"})");
  // The tapping phone also receives the new count.
  expect_text(*phone, R"({"type":"applause_count","count":1})");
  phone->close();
  // Closing the phone announces its disconnect under its name, and nothing follows it.
  expect_text(*host, R"({"type":"singer_disconnected","name":"Ann"})");
  expect_quiet(*host);
  const auto lines = log.lines();
  // Exactly one log line per social message, so the unreadable frames sent after naming were not
  // logged.
  ASSERT_EQ(lines.size(), social.size());
  for (const auto& [level, text] : lines) {
    EXPECT_EQ(level, support::LogLevel::Debug);
    EXPECT_EQ(text, "Social message from Ann ignored in local fallback mode");
  }
}

TEST_F(RelayServerTest, HostMessagesReachEveryPhoneMapped) {
  auto host = connect_host();
  auto ann = connect_named_phone(*host, "Ann");
  auto bob = connect_named_phone(*host, "Bob");
  // Each pair is what the host sends and what a phone gets: keys come out in a fixed order, the
  // array form of song_completed becomes an object, singer_name is removed from request_confirmed
  // and request_rejected, and the library_results request_id is emptied.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann","Bob"]}],"current_round":0,"current_position":1,"is_playing":false})",
       R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann","Bob"]}],"current_round":0,"current_position":1,"is_playing":false})"},
      {R"({"round":1,"type":"song_playing","singer_name":"Ann + Bob","song_title":"Hey"})",
       R"({"type":"song_playing","singer_name":"Ann + Bob","song_title":"Hey","round":1})"},
      {R"(["song_completed"])", R"({"type":"song_completed"})"},
      {R"({"type":"request_confirmed","singer_name":"Ann","round":2,"position":0})",
       R"({"type":"request_confirmed","round":2,"position":0})"},
      {R"({"type":"request_rejected","singer_name":"Ann","reason":"dup"})",
       R"({"type":"request_rejected","reason":"dup"})"},
      {R"({"type":"library_results","request_id":"abc","songs":[{"id":3,"artist":"A","title":"T"}],"total_count":1,"page":1,"has_more":false})",
       R"({"type":"library_results","request_id":"","songs":[{"id":3,"artist":"A","title":"T"}],"total_count":1,"page":1,"has_more":false})"},
  };
  ASSERT_TRUE(host->send(R"({"type":"new_request"})")); // unreadable: dropped, host stays
  // An empty array is also dropped without closing the host.
  ASSERT_TRUE(host->send("[]"));
  for (const auto& [sent, received] : cases) {
    ASSERT_TRUE(host->send(sent));
  }
  // Both phones receive every case in the order the host sent them.
  for (auto* phone : {ann.get(), bob.get()}) {
    for (const auto& [sent, received] : cases) {
      expect_text(*phone, received);
    }
  }
  // Nothing extra reaches Ann from the two dropped host frames.
  expect_quiet(*ann);
}

TEST_F(RelayServerTest, TwoHostsBothHearAndBothReachThePhones) {
  auto first = connect_host();
  auto second = connect_host();
  auto phone = WsClient::connect(port_, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Ann"})"));
  expect_text(*first, R"({"type":"singer_connected","name":"Ann"})");
  expect_text(*second, R"({"type":"singer_connected","name":"Ann"})");
  ASSERT_TRUE(second->send(R"({"type":"song_completed"})"));
  expect_text(*phone, R"({"type":"song_completed"})");
  second.reset(); // a host leaving tells nobody
  ASSERT_TRUE(first->send(R"({"type":"song_completed"})"));
  expect_text(*phone, R"({"type":"song_completed"})");
  // A host never hears host messages, neither its own nor the other host's, nor of the other host
  // leaving.
  expect_quiet(*first);
}

TEST_F(RelayServerTest, ApplauseCountsReachBothPhonesInOrder) {
  auto host = connect_host();
  auto ann = connect_named_phone(*host, "Ann");
  auto bob = connect_named_phone(*host, "Bob");
  const std::string applause = R"({"type":"send_applause"})";
  // Odd counts come from Ann and even ones from Bob, yet the count runs 1 to 5 across both
  // connections.
  for (int count = 1; count <= 5; ++count) {
    ASSERT_TRUE((count % 2 == 1 ? ann : bob)->send(applause));
    expect_text(*host, R"({"type":"applause_received"})");
    for (auto* phone : {ann.get(), bob.get()}) { // each phone has each count before the next tap
      expect_text(*phone, R"({"type":"applause_count","count":)" + std::to_string(count) + "}");
    }
  }
}

// Two connections under one name share one entry: closing the first removes it and announces the
// disconnect; closing the second announces again although the entry is already gone.
TEST_F(RelayServerTest, TwoPhonesWithOneNameShareOneEntry) {
  auto host = connect_host();
  auto first = connect_named_phone(*host, "Ann");
  auto second = connect_named_phone(*host, "Ann");
  EXPECT_EQ(state_->singer_count(), 1U);
  first->close();
  expect_text(*host, R"({"type":"singer_disconnected","name":"Ann"})");
  EXPECT_EQ(state_->singer_count(), 0U);
  second->close();
  expect_text(*host, R"({"type":"singer_disconnected","name":"Ann"})");
}

// Publishes `n` rotation updates from a host, and returns once all of them are on the singer
// channel.
void publish_updates(WsClient& host, ServerState& state, int n) {
  // The watcher subscribes before sending so every update is counted; the final assert makes the
  // caller wait until the server has published all n.
  auto watcher = state.subscribe_singers();
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(host.send(R"({"type":"rotation_update","rounds":[],"current_round":)" +
                          std::to_string(i) + R"(,"current_position":0,"is_playing":false})"));
  }
  std::uint64_t seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + testing::kWait;
  // A received message counts one, a Lagged error adds the number missed, and an empty channel
  // waits 1 ms before polling again, until n or testing::kWait runs out.
  while (seen < static_cast<std::uint64_t>(n) && std::chrono::steady_clock::now() < deadline) {
    auto got = watcher.try_recv();
    if (got) {
      ++seen;
    } else if (got.error().kind == RecvError::Kind::Lagged) {
      seen += got.error().missed;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(seen, static_cast<std::uint64_t>(n));
}

TEST_F(RelayServerTest, AWaitingPhoneKeeps256Broadcasts) {
  auto host = connect_host();
  auto phone = WsClient::connect(port_, "/singer"); // subscribed, no first message yet
  ASSERT_NE(phone, nullptr);
  // The phone's subscription exists before it sends its first frame, and it holds these 256
  // updates until the phone is named.
  publish_updates(*host, *state_, 256);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Late"})"));
  for (int i = 0; i < 256; ++i) {
    const Received got = phone->read();
    ASSERT_EQ(got.kind, Received::Kind::Text) << i;
    // After naming, the updates arrive in order, current_round 0 to 255, and nothing more.
    ASSERT_EQ(got.text, R"({"type":"rotation_update","rounds":[],"current_round":)" +
                            std::to_string(i) + R"(,"current_position":0,"is_playing":false})");
  }
  expect_quiet(*phone);
}

TEST_F(RelayServerTest, APhoneThatFallsBehindIsCut) {
  auto host = connect_host();
  auto phone = WsClient::connect(port_, "/singer");
  ASSERT_NE(phone, nullptr);
  // 257 updates overflow the 256 held for a waiting phone by one.
  publish_updates(*host, *state_, 257);
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Late"})"));
  // The phone is still registered and announced before it is cut.
  expect_text(*host, R"({"type":"singer_connected","name":"Late"})");
  EXPECT_EQ(phone->read().kind, Received::Kind::Closed); // nothing delivered, then the end
  expect_text(*host, R"({"type":"singer_disconnected","name":"Late"})");
  EXPECT_EQ(state_->singer_count(), 0U);
}

TEST_F(RelayServerTest, SingerMessagesAbove64KiBEndTheConnectionHostOnesAreAccepted) {
  auto host = connect_host();
  auto phone = connect_named_phone(*host, "Ann");
  const std::string big_name(70 * 1024, 'x');
  // 70 KiB is 71680 bytes: a host frame of this size is accepted and forwarded with singer_name
  // removed.
  ASSERT_TRUE(host->send(R"({"type":"request_rejected","singer_name":")" + big_name +
                         R"(","reason":"r"})"));
  expect_text(*phone, R"({"type":"request_rejected","reason":"r"})");
  // The send result is ignored because the server may close the connection while the oversized
  // frame is being sent.
  static_cast<void>(phone->send(R"({"type":"connect_to_show","name":")" + big_name + "\"}"));
  expect_closed(*phone);
  expect_text(*host, R"({"type":"singer_disconnected","name":"Ann"})");
}

TEST_F(RelayServerTest, DroppingTheRuntimePublishesNothing) {
  auto host = connect_host();
  auto phone = connect_named_phone(*host, "Ann");
  auto watcher = state_->subscribe_hosts();
  // Destroying the runtime stops the server without publishing any disconnect to hosts.
  runtime_.reset();
  EXPECT_EQ(watcher.try_recv().error().kind, RecvError::Kind::Empty);
  EXPECT_EQ(state_->singer_count(), 1U); // the registry is left as it was
  EXPECT_EQ(phone->read().kind, Received::Kind::Closed);
}

TEST(RelayStaticFolder, ServesOnlyFilesInsideTheFolder) {
  namespace fs = std::filesystem;
  // The folder name joins the test run's random seed and the address of `root`, and any leftover
  // folder is removed before it is created again.
  const fs::path root = fs::temp_directory_path() /
                        ("corvella_relay_static_" +
                         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(&root)));
  fs::remove_all(root);
  fs::create_directories(root / "site" / "sub");
  std::ofstream(root / "site" / "index.html") << "<p>home</p>";
  std::ofstream(root / "site" / "sub" / "a.txt") << "inside";
  std::ofstream(root / "secret.txt") << "outside";
  // A symlink inside the served folder points to a file outside it; the table expects it to answer
  // 404.
  fs::create_symlink(root / "secret.txt", root / "site" / "link.txt");

  support::SeededRandom random(3);
  auto state = ServerState::create(random);
  Runtime runtime(1);
  auto bound = runtime.block_on(run_server_with_host(state, "127.0.0.1", 0, root / "site"));
  ASSERT_TRUE(bound.has_value());
  const std::uint16_t port = bound->port();
  struct Case {
    const char* target;
    int status;
    const char* body;
  };
  // "/" serves index.html, query strings are ignored, /health keeps answering, and escapes through
  // "..", percent-encoded dots or slashes, and the symlink all give 404.
  for (const Case& c : std::vector<Case>{
           {"/", 200, "<p>home</p>"},
           {"/sub/a.txt", 200, "inside"},
           {"/sub/a.txt?x=1", 200, "inside"},
           {"/health", 200, "OK"},
           {"/missing", 404, ""},
           {"/../secret.txt", 404, ""},
           {"/sub/../../secret.txt", 404, ""},
           {"/%2e%2e/secret.txt", 404, ""},
           {"/sub%2f..%2f..%2fsecret.txt", 404, ""},
           {"/link.txt", 404, ""},
       }) {
    SCOPED_TRACE(c.target);
    const auto reply = http_request(port, "GET", c.target);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
  }
  fs::remove_all(root);
}

} // namespace
} // namespace corvella::relay
