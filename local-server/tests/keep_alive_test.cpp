// Keep-alive pings and the idle timeout: a phone that answers stays, one that vanished is
// unregistered; control frames before the first message keep the connection.
#include "server_fixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace corvella::relay {
namespace {

using testing::Received;
using testing::RelayServerTest;
using testing::SilentClient;

class RelayKeepAliveTest : public RelayServerTest {
protected:
  static constexpr std::chrono::milliseconds kIdle{300};
  RelayKeepAliveTest() { settings_.idle_timeout = kIdle; }
};

TEST_F(RelayKeepAliveTest, AVanishedPhoneIsUnregisteredAndOneThatAnswersStays) {
  auto host = connect_host();
  auto live = connect_named_phone(*host, "Live"); // its client answers every ping
  auto gone = SilentClient::connect(port_, "/singer");
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(gone->send(R"({"type":"connect_to_show","name":"Gone"})"));
  ASSERT_TRUE(expect_text(*host, R"({"type":"singer_connected","name":"Gone"})"));
  ASSERT_TRUE(expect_text(*host, R"({"type":"singer_disconnected","name":"Gone"})"));
  // Several idle timeouts later the live phone and the host are still there.
  const Received later = host->read(kIdle * 4);
  EXPECT_EQ(later.kind, Received::Kind::Timeout) << later.text;
  EXPECT_EQ(state_->singer_count(), 1U);
  EXPECT_TRUE(state_->find_singer("Live").has_value());
  ASSERT_TRUE(live->send(R"({"type":"pause_self"})"));
  EXPECT_TRUE(expect_text(*host, R"({"type":"singer_paused","name":"Live"})"));
}

TEST_F(RelayServerTest, APingOrPongBeforeTheFirstMessageKeepsTheConnection) {
  auto host = connect_host();
  auto phone = SilentClient::connect(port_, "/singer");
  ASSERT_NE(phone, nullptr);
  ASSERT_TRUE(phone->ping());
  ASSERT_TRUE(phone->pong());
  ASSERT_TRUE(phone->send(R"({"type":"connect_to_show","name":"Ann"})"));
  EXPECT_TRUE(expect_text(*host, R"({"type":"singer_connected","name":"Ann"})"));
  EXPECT_EQ(state_->singer_count(), 1U);
}

} // namespace
} // namespace corvella::relay
