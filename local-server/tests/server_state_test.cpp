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
  if (text.size() != pattern.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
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

  template <class M> static std::vector<M> drain(BroadcastReceiver<M>& rx) {
    std::vector<M> out;
    while (auto got = rx.try_recv()) {
      out.push_back(*got);
    }
    return out;
  }
};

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
  EXPECT_EQ(drain(hosts), expected);
}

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
  EXPECT_EQ(drain(hosts), expected);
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

TEST_F(ServerStateTest, ApplauseTellsHostsThenSingersInOrder) {
  EXPECT_EQ(state_->add_applause(), 1U); // nobody subscribed: counted, messages lost
  auto hosts = state_->subscribe_hosts();
  auto singers = state_->subscribe_singers();
  EXPECT_EQ(state_->add_applause(), 2U);
  EXPECT_EQ(state_->add_applause(), 3U);
  const std::vector<ServerToHostMessage> host_expected = {h::ApplauseReceived{},
                                                          h::ApplauseReceived{}};
  const std::vector<ServerToSingerMessage> singer_expected = {s::ApplauseCount{2},
                                                              s::ApplauseCount{3}};
  EXPECT_EQ(drain(hosts), host_expected);
  EXPECT_EQ(drain(singers), singer_expected);
}

TEST(ServerStateApplause, WrapsAfterTheU32Maximum) {
  support::SeededRandom random(1);
  auto state = ServerState::create(random, 4294967294U);
  auto singers = state->subscribe_singers();
  EXPECT_EQ(state->add_applause(), 4294967295U);
  EXPECT_EQ(state->add_applause(), 0U);
  EXPECT_EQ(state->add_applause(), 1U);
  EXPECT_EQ(singers.try_recv().value(), ServerToSingerMessage{s::ApplauseCount{4294967295U}});
  EXPECT_EQ(singers.try_recv().value(), ServerToSingerMessage{s::ApplauseCount{0}});
}

TEST_F(ServerStateTest, HostMessagesBeforeAnyHostNeverReachALaterHost) {
  state_->connect_singer("Ann");
  auto hosts = state_->subscribe_hosts();
  EXPECT_EQ(hosts.try_recv().error().kind, RecvError::Kind::Empty);
}

TEST_F(ServerStateTest, HostTokenIs128RandomBitsComparedExactly) {
  const std::string& token = state_->host_token();
  EXPECT_TRUE(matches_shape(token, std::string(32, 'x'))) << token;
  EXPECT_TRUE(state_->host_token_matches(token));
  EXPECT_FALSE(state_->host_token_matches(""));
  EXPECT_FALSE(state_->host_token_matches(token.substr(0, 31)));
  EXPECT_FALSE(state_->host_token_matches(token + "0"));
  std::string flipped = token;
  flipped[31] = flipped[31] == '0' ? '1' : '0';
  EXPECT_FALSE(state_->host_token_matches(flipped));
  support::SeededRandom other(43);
  EXPECT_NE(ServerState::create(other)->host_token(), token);
}

TEST_F(ServerStateTest, RequestIdsAreFreshV4UuidText) {
  const std::string a = state_->new_request_id();
  const std::string b = state_->new_request_id();
  constexpr std::string_view v4 = "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";
  EXPECT_TRUE(matches_shape(a, v4)) << a;
  EXPECT_TRUE(matches_shape(b, v4)) << b;
  EXPECT_NE(a, b);
}

} // namespace
} // namespace corvella::relay
