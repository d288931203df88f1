// The accept loop meets "too many open files" and goes on once descriptors are free again.
//
// While no descriptor can be made, the sanitizer cannot probe memory for a dynamic-type check it
// has not made before (the probe needs a pipe) and would report a false "invalid vptr". So every
// type checked in that window is checked once beforehand: the result type of a server start, and
// the error categories whose message the accept loop logs.
#include "corvella/relay/runtime.h"
#include "corvella/relay/server.h"
#include "corvella/support/log.h"
#include "corvella/support/random.h"
#include "corvella/support/testing/log_capture.h"

#include <arpa/inet.h>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvella::relay {
namespace {

constexpr std::chrono::seconds kWait{10};

using support::testing::LogCapture;

TEST(RelayAccept, GoesOnAfterRunningOutOfDescriptors) {
  LogCapture log;
  support::SeededRandom random(11);
  auto state = ServerState::create(random);
  Runtime runtime(2);
  // Warm-up: a start that fails has the same result type; give its runtime side time to let go.
  ASSERT_FALSE(runtime.block_on(run_server_with_host(state, "nowhere", 0)).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto bound = runtime.block_on(run_server_with_host(state, "127.0.0.1", 0));
  ASSERT_TRUE(bound.has_value()) << bound.error().message();
  static_cast<void>(boost::system::error_code(EMFILE, boost::system::system_category()).message());
  static_cast<void>(std::error_code(EMFILE, std::system_category()).message());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A client socket made while descriptors are still available.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const timeval wait{10, 0};
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
  // Lower the limit to the lowest free descriptor number: no new descriptor can be made.
  const int lowest_free = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(bound->port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const bool sent = connected && ::send(fd, request.data(), request.size(), 0) ==
                                     static_cast<ssize_t>(request.size());
  bool warned = false;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!warned && std::chrono::steady_clock::now() < deadline) {
    warned = log.has_prefix("Relay accept failed, retrying: ");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(connected);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(warned);

  std::string answer;
  char chunk[512];
  for (ssize_t n = 0; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\nOK")) << answer;
}

} // namespace
} // namespace corvella::relay
