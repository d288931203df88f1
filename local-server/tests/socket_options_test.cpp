/*
 * Checks set_no_delay on Boost.Asio TCP sockets: on an opened IPv4 socket it turns TCP no-delay on
 * from its default of off, and on a socket that was never opened it returns an Os-kind IoError
 * carrying the system's message.
 */
#include "corvella/relay/socket_options.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace corvella::relay {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(RelaySocketOptions, NoDelayIsTurnedOn) {
  asio::io_context context;
  tcp::socket socket(context);
  socket.open(tcp::v4());
  tcp::no_delay before;
  socket.get_option(before);
  ASSERT_FALSE(before.value());
  ASSERT_TRUE(set_no_delay(socket).has_value());
  tcp::no_delay after;
  socket.get_option(after);
  EXPECT_TRUE(after.value());
}

TEST(RelaySocketOptions, AClosedSocketGivesTheSystemsError) {
  asio::io_context context;
  tcp::socket socket(context);
  // The socket was never opened, so setting the option fails at the system.
  const auto result = set_no_delay(socket);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, IoError::Kind::Os);
  EXPECT_EQ(result.error().message(), "Bad file descriptor");
}

} // namespace
} // namespace corvella::relay
