/*
 * Unit tests of ServerState with no network: each test drives the singer registry, the applause
 * counter and the host and singer broadcast channels directly, then drains its subscriptions to
 * see what hosts and singers would be sent. ServerState::create takes a fixed-seed SeededRandom,
 * so the host token and request ids come from a repeatable source. drain decodes every queued
 * shared text back into a typed message through the given reader, so expectations compare message
 * values rather than raw JSON. A subscription only sees what is published after it is taken, so
 * each test subscribes before the calls whose messages it checks.
 */
#include "corvella/relay/server_state.h"

#include "corvella/support/random.h"

#include <gtest/gtest.h>
#include <string_view>
#include <variant>

namespace corvella::relay {
namespace {

namespace h = server_to_host;
namespace s = server_to_singer;

// Whether `text` matches `pattern`, where 'x' stands for a lower-case hex digit, 'v' for one of
// 8, 9, a, b, and any other character for itself.
bool matches_shape(std::string_view text, std::string_view pattern) {
  // A length mismatch fails at once, so a pattern also fixes the exact length; a 31-character
  // token fails against 32 'x'.
  if (text.size() != pattern.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    // Each position is checked on its own: 'x' accepts only 0-9 and a-f, so upper-case hex fails;
    // 'v' accepts four digits; any other pattern character must match literally, like the '-' and
    // the '4' in a v4 shape.
    const bool ok = pattern[i] == 'x'   ? hex
                    : pattern[i] == 'v' ? (c == '8' || c == '9' || c == 'a' || c == 'b')
                                        : c == pattern[i];
    if (!ok) {
      return false;
    }
  }
  return true;
}

class ServerStateTest : public ::testing::Test {
protected:
  support::SeededRandom random_{42};
  std::shared_ptr<ServerState> state_ = ServerState::create(random_);
};

// Every message waiting in `rx`, read back from its shared text with `read`.
template <class Read> auto drain(BroadcastReceiver<SharedText>& rx, Read read) {
  // The element type is the value_type of whatever `read` returns, so drain_hosts yields
  // ServerToHostMessage and drain_singers ServerToSingerMessage.
  std::vector<typename decltype(read(std::string_view()))::value_type> out;
  // The loop ends on the first try_recv error of any kind; a text that fails to decode records a
  // failure and is skipped, not stored.
  while (auto got = rx.try_recv()) {
    auto message = read(**got);
    EXPECT_TRUE(message.has_value()) << **got;
    if (message) {
      out.push_back(std::move(*message));
    }
  }
  return out;
}

std::vector<ServerToHostMessage> drain_hosts(BroadcastReceiver<SharedText>& rx) {
  return drain(rx, read_server_to_host_message);
}

std::vector<ServerToSingerMessage> drain_singers(BroadcastReceiver<SharedText>& rx) {
  return drain(rx, read_server_to_singer_message);
}

// Pausing a name before it is connected still publishes to the hosts, and each call publishes
// exactly one host message in call order.
TEST_F(ServerStateTest, ReconnectUnderOneNameReplacesTheEntry) {
  auto hosts = state_->subscribe_hosts();
  state_->set_singer_paused("Ann", false);
  state_->connect_singer("Ann");
  state_->set_singer_paused("Ann", true);
  state_->connect_singer("Ann");
  EXPECT_EQ(state_->singer_count(), 1U);
  EXPECT_FALSE(state_->find_singer("Ann")->paused); // the new entry starts unpaused
  const std::vector<ServerToHostMessage> expected = {
      h::SingerUnpaused{"Ann"}, h::SingerConnected{"Ann"}, h::SingerPaused{"Ann"},
      h::SingerConnected{"Ann"}};
  EXPECT_EQ(drain_hosts(hosts), expected);
}

// Hosts subscribe after Ann connects, so her SingerConnected is not among the drained messages.
TEST_F(ServerStateTest, DisconnectAndPauseOfAnAbsentNameStillTellTheHosts) {
  state_->connect_singer("Ann");
  auto hosts = state_->subscribe_hosts();
  state_->disconnect_singer("Bob");
  state_->set_singer_paused("Cy", true);
  state_->set_singer_paused("Cy", false);
  EXPECT_EQ(state_->singer_count(), 1U);
  EXPECT_FALSE(state_->find_singer("Cy").has_value());
  const std::vector<ServerToHostMessage> expected = {
      h::SingerDisconnected{"Bob"}, h::SingerPaused{"Cy"}, h::SingerUnpaused{"Cy"}};
  EXPECT_EQ(drain_hosts(hosts), expected);
  // Disconnecting a present name does remove it, taking the count from 1 to 0.
  state_->disconnect_singer("Ann");
  EXPECT_EQ(state_->singer_count(), 0U);
}

TEST_F(ServerStateTest, PausedSingersAreCounted) {
  state_->connect_singer("Ann");
  state_->connect_singer("Bob");
  state_->set_singer_paused("Bob", true);
  EXPECT_EQ(state_->singer_count(), 2U);
  EXPECT_TRUE(state_->find_singer("Bob")->paused);
}

// Every applause reaches the hosts; a singer that reads as the counts come gets each, one that is
// behind only the newest.
TEST_F(ServerStateTest, ApplauseTellsHostsEachTapAndSingersTheNewestCount) {
  EXPECT_EQ(state_->add_applause(), 1U); // nobody subscribed: counted, messages lost
  auto hosts = state_->subscribe_hosts();
  auto reading = state_->subscribe_singers();
  auto behind = state_->subscribe_singers();
  // `reading` is drained after every tap, so it sees count 2 and then count 3 separately.
  for (std::uint32_t count : {2U, 3U}) {
    EXPECT_EQ(state_->add_applause(), count);
    const std::vector<ServerToSingerMessage> expected = {s::ApplauseCount{count}};
    EXPECT_EQ(drain_singers(reading), expected);
  }
  const std::vector<ServerToHostMessage> host_expected = {h::ApplauseReceived{},
                                                          h::ApplauseReceived{}};
  // One ApplauseReceived per tap since subscribing: two, for counts 2 and 3; the first tap's
  // message is gone.
  EXPECT_EQ(drain_hosts(hosts), host_expected);
  const std::vector<ServerToSingerMessage> newest = {s::ApplauseCount{3}};
  // `behind` was never read during the taps, yet it holds only count 3, not both counts.
  EXPECT_EQ(drain_singers(behind), newest);
}

TEST(ServerStateApplause, WrapsAfterTheU32Maximum) {
  support::SeededRandom random(1);
  // The second argument starts the counter at 4294967294, so successive taps give 4294967295, then
  // 0 as unsigned 32-bit wraps, then 1.
  auto state = ServerState::create(random, 4294967294U);
  auto singers = state->subscribe_singers();
  for (std::uint32_t count : {4294967295U, 0U, 1U}) {
    EXPECT_EQ(state->add_applause(), count);
    const std::vector<ServerToSingerMessage> expected = {s::ApplauseCount{count}};
    EXPECT_EQ(drain_singers(singers), expected);
  }
}

TEST_F(ServerStateTest, EachMessageIsWrittenOnceAndSharedByEveryReceiver) {
  auto first = state_->subscribe_singers();
  auto second = state_->subscribe_singers();
  auto host = state_->subscribe_hosts();
  state_->broadcast_to_singers(s::RequestRejected{"dup"});
  state_->send_to_host(h::SingerPaused{"Ann"});
  const SharedText a = first.try_recv().value();
  const SharedText b = second.try_recv().value();
  // The same pointer in both receivers shows the message was serialised once and the text is
  // shared.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(*a, R"({"type":"request_rejected","reason":"dup"})");
  EXPECT_EQ(*host.try_recv().value(), R"({"type":"singer_paused","name":"Ann"})");
}

TEST_F(ServerStateTest, HostMessagesBeforeAnyHostNeverReachALaterHost) {
  state_->connect_singer("Ann");
  auto hosts = state_->subscribe_hosts();
  // A fresh host subscription is Empty even though connect_singer published SingerConnected
  // earlier.
  EXPECT_EQ(hosts.try_recv().error().kind, RecvError::Kind::Empty);
}

TEST_F(ServerStateTest, HostTokenIs128RandomBitsComparedExactly) {
  const std::string& token = state_->host_token();
  // 32 lower-case hex digits carry 128 bits.
  EXPECT_TRUE(matches_shape(token, std::string(32, 'x'))) << token;
  EXPECT_TRUE(state_->host_token_matches(token));
  EXPECT_FALSE(state_->host_token_matches(""));
  EXPECT_FALSE(state_->host_token_matches(token.substr(0, 31)));
  EXPECT_FALSE(state_->host_token_matches(token + "0"));
  std::string flipped = token;
  // Swapping the last character between '0' and '1' always changes it, whatever it was.
  flipped[31] = flipped[31] == '0' ? '1' : '0';
  EXPECT_FALSE(state_->host_token_matches(flipped));
  support::SeededRandom other(43);
  // A different seed gives a different token.
  EXPECT_NE(ServerState::create(other)->host_token(), token);
}

TEST_F(ServerStateTest, RequestIdsAreFreshV4UuidText) {
  const std::string a = state_->new_request_id();
  const std::string b = state_->new_request_id();
  // The version digit '4' sits at index 14 and the variant digit, 8 to b, at index 19.
  constexpr std::string_view v4 = "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";
  EXPECT_TRUE(matches_shape(a, v4)) << a;
  EXPECT_TRUE(matches_shape(b, v4)) << b;
  EXPECT_NE(a, b);
}

} // namespace
} // namespace corvella::relay
