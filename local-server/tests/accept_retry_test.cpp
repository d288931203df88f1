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
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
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

// The number of descriptors the process has open.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

// Polls `condition` until it holds or the wait runs out; whether it held.
template <class Condition> bool wait_for(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Connects the unconnected socket `fd` to the relay at `port` and sends GET "/health"; whether
// all of it was sent.
bool send_health_request(int fd, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
         ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size());
}

// Everything the server sends on `fd` until it closes (or the receive wait runs out); closes `fd`.
std::string answer_on(int fd) {
  std::string answer;
  char chunk[512];
  for (ssize_t n = 0; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

// A client socket whose receives give up after the wait.
int client_socket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const timeval wait{kWait.count(), 0};
  if (fd >= 0) {
    static_cast<void>(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait));
  }
  return fd;
}

bool is_health_ok(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 200 OK\r\n") && answer.ends_with("\r\n\r\nOK");
}

TEST(RelayAccept, GoesOnAfterRunningOutOfDescriptors) {
  LogCapture log;
  support::SeededRandom random(11);
  auto state = ServerState::create(random);
  Runtime runtime(2);
  // Warm-up: a start that fails has the same result type.
  ASSERT_FALSE(runtime.block_on(run_server_with_host(state, "nowhere", 0)).has_value());
  auto bound = runtime.block_on(run_server_with_host(state, "127.0.0.1", 0));
  ASSERT_TRUE(bound.has_value()) << bound.error().message();
  static_cast<void>(boost::system::error_code(EMFILE, boost::system::system_category()).message());
  static_cast<void>(std::error_code(EMFILE, std::system_category()).message());
  // The accept loop serves, and the descriptors of that first connection are released again.
  const std::size_t before = open_descriptors();
  const int first = client_socket();
  ASSERT_TRUE(send_health_request(first, bound->port()));
  ASSERT_TRUE(is_health_ok(answer_on(first)));
  ASSERT_TRUE(wait_for([&] { return open_descriptors() == before; }));

  // A client socket made while descriptors are still available; then the limit goes down to the
  // lowest free descriptor number, so no new descriptor can be made.
  const int fd = client_socket();
  ASSERT_GE(fd, 0);
  const int lowest_free = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  // The server cannot take the connection yet; the answer comes once the limit is back.
  const bool sent = send_health_request(fd, bound->port());
  const bool warned = wait_for([&] { return log.has_prefix("Relay accept failed, retrying: "); });
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(warned);
  const std::string answer = answer_on(fd);
  EXPECT_TRUE(is_health_ok(answer)) << answer;
}

} // namespace
} // namespace corvella::relay
