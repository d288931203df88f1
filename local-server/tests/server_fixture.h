// The relay server on 127.0.0.1 port 0 with a host and named phones, for the end-to-end tests.
#pragma once

#include "corvella/relay/runtime.h"
#include "corvella/relay/server.h"
#include "corvella/relay/testing/test_client.h"
#include "corvella/support/random.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace corvella::relay::testing {

class RelayServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto bound =
        runtime_->block_on(run_server_with_host(state_, "127.0.0.1", 0, std::nullopt, settings_));
    ASSERT_TRUE(bound.has_value()) << bound.error().message();
    port_ = bound->port();
    ASSERT_NE(port_, 0);
  }

  std::unique_ptr<WsClient> connect_host() {
    auto host = WsClient::connect(port_, "/host?token=" + state_->host_token());
    EXPECT_NE(host, nullptr);
    return host;
  }

  // A phone named by "connect_to_show", once the host has heard of it.
  std::unique_ptr<WsClient> connect_named_phone(WsClient& host, const std::string& name) {
    auto phone = WsClient::connect(port_, "/singer");
    EXPECT_NE(phone, nullptr);
    if (!phone) {
      return phone;
    }
    EXPECT_TRUE(phone->send(R"({"type":"connect_to_show","name":")" + name + "\"}"));
    expect_text(host, R"({"type":"singer_connected","name":")" + name + "\"}");
    return phone;
  }

public:
  // Whether the next frame of `client` is `text`; a failure is recorded when it is not.
  static bool expect_text(WsClient& client, const std::string& text) {
    const Received got = client.read();
    if (got.kind != Received::Kind::Text) {
      ADD_FAILURE() << "waiting for " << text;
      return false;
    }
    EXPECT_EQ(got.text, text);
    return got.text == text;
  }

  static void expect_closed(WsClient& client) {
    Received got = client.read();
    while (got.kind == Received::Kind::Text) {
      got = client.read();
    }
    EXPECT_EQ(got.kind, Received::Kind::Closed);
  }

  // No frame arrives within a short while.
  static void expect_quiet(WsClient& client) {
    const Received got = client.read(std::chrono::milliseconds(200));
    EXPECT_EQ(got.kind, Received::Kind::Timeout) << got.text;
  }

protected:
  ConnectionSettings settings_; // a derived fixture may change them in its constructor
  support::SeededRandom random_{7};
  std::shared_ptr<ServerState> state_ = ServerState::create(random_);
  std::unique_ptr<Runtime> runtime_ = std::make_unique<Runtime>(2);
  std::uint16_t port_ = 0;
};

} // namespace corvella::relay::testing
