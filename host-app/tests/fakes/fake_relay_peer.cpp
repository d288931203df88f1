/*
 * Runs a WebSocket server on its own thread, to stand in for the relay's far end in tests. The
 * constructor binds a port and spawns a coroutine that accepts one connection at a time. It
 * records the upgrade request's target and each text message under a mutex and wakes waiting test
 * threads through a condition variable. Test-side sends and closes are posted to the peer's thread
 * and waited on for at most kPeerWait. The destructor closes the sockets so the io_context runs
 * out of work and its thread can be joined.
 */
#include "fakes/fake_relay_peer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace corvella::host::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Socket = websocket::stream<beast::tcp_stream>;
// Each awaited operation yields its error code alongside its results instead of throwing, so the
// coroutines check it and return.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct FakeRelayPeer::Impl {
  explicit Impl(const std::string& address)
      : acceptor(context, tcp::endpoint(asio::ip::make_address(address), 0)) {}

  asio::io_context context;
  tcp::acceptor acceptor;
  std::unique_ptr<Socket> ws; // the current connection; touched on the peer's thread only
  std::thread thread;

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> target; // guarded by mutex
  std::deque<std::string> received;  // guarded by mutex

  // Accepts connections one after the other until the acceptor is closed.
  asio::awaitable<void> serve() {
    for (;;) {
      auto [accept_error, socket] = co_await acceptor.async_accept(kTuple);
      if (accept_error) {
        co_return;
      }
      // The new socket replaces the previous one, which has ended, since run_connection returns
      // only once its connection fails.
      ws = std::make_unique<Socket>(std::move(socket));
      co_await run_connection(*ws);
    }
  }

  asio::awaitable<void> run_connection(Socket& socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    // The upgrade request is read on the plain TCP layer first so its target can be recorded.
    // async_accept then completes the handshake from that request.
    if (auto [error, size] =
            co_await http::async_read(socket.next_layer(), buffer, request, kTuple);
        error) {
      co_return;
    }
    if (auto [error] = co_await socket.async_accept(request, kTuple); error) {
      co_return;
    }
    record([&] { target = std::string(request.target()); });
    for (;;) {
      // Clearing the buffer before each read keeps the previous message's bytes out of the next
      // one.
      buffer.consume(buffer.size());
      if (auto [error, size] = co_await socket.async_read(buffer, kTuple); error) {
        co_return;
      }
      // Binary messages are read but not recorded.
      if (socket.got_text()) {
        record([&] { received.push_back(beast::buffers_to_string(buffer.data())); });
      }
    }
  }

  void record(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    changed.notify_all();
  }

  // Runs `op` on the peer's thread with the open connection and waits (bounded) for its report.
  bool run_on_connection(std::function<void(Socket&, std::function<void(bool)>)> op) {
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    asio::post(context, [this, op = std::move(op), done] {
      // With no open connection, the operation reports failure at once instead of leaving the
      // caller to time out.
      if (!ws || !ws->is_open()) {
        done->set_value(false);
        return;
      }
      op(*ws, [done](bool ok) { done->set_value(ok); });
    });
    // This is false when the report does not arrive within kPeerWait as well as when the operation
    // failed. The shared promise stays valid for a late report.
    return result.wait_for(kPeerWait) == std::future_status::ready && result.get();
  }

  bool write(std::string bytes, bool text) {
    // Shared so the bytes stay alive until the asynchronous write completes.
    auto payload = std::make_shared<std::string>(std::move(bytes));
    return run_on_connection([payload, text](Socket& socket, std::function<void(bool)> done) {
      // Chooses whether the frame goes out as text or binary.
      socket.text(text);
      socket.async_write(asio::buffer(*payload),
                         [payload, done](beast::error_code error, std::size_t) { done(!error); });
    });
  }
};

FakeRelayPeer::FakeRelayPeer(const std::string& address) : impl_(std::make_unique<Impl>(address)) {
  // Spawned before the thread starts, so run() has work and does not return at once.
  asio::co_spawn(impl_->context, impl_->serve(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->context.run(); });
}

FakeRelayPeer::~FakeRelayPeer() {
  // Closing the sockets ends the serving coroutine, and with it the thread's work.
  asio::post(impl_->context, [impl = impl_.get()] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    if (impl->ws) {
      beast::get_lowest_layer(*impl->ws).socket().close(ignored);
    }
  });
  // Returns once run() ends, which happens after the posted close stops serve() and any
  // connection's read.
  impl_->thread.join();
}

std::uint16_t FakeRelayPeer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string FakeRelayPeer::base_url() const {
  const auto address = impl_->acceptor.local_endpoint().address();
  return address.is_v6() ? fmt::format("ws://[{}]:{}", address.to_string(), port())
                         : fmt::format("ws://{}:{}", address.to_string(), port());
}

std::optional<std::string> FakeRelayPeer::wait_target() {
  std::unique_lock lock(impl_->mutex);
  // This is the latest connection's target, or nullopt when none arrived within kPeerWait.
  impl_->changed.wait_for(lock, kPeerWait, [&] { return impl_->target.has_value(); });
  return impl_->target;
}

std::optional<std::string> FakeRelayPeer::next_message(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  // Messages come out in arrival order, each one only once. A timeout returns nullopt and leaves
  // the queue as it was.
  if (!impl_->changed.wait_for(lock, wait, [&] { return !impl_->received.empty(); })) {
    return std::nullopt;
  }
  std::string text = std::move(impl_->received.front());
  impl_->received.pop_front();
  return text;
}

bool FakeRelayPeer::send(const std::string& text) {
  return impl_->write(text, true);
}

bool FakeRelayPeer::send_binary(const std::string& bytes) {
  return impl_->write(bytes, false);
}

bool FakeRelayPeer::close() {
  return impl_->run_on_connection([](Socket& socket, std::function<void(bool)> done) {
    socket.async_close(websocket::close_code::normal,
                       [done](beast::error_code error) { done(!error); });
  });
}

} // namespace corvella::host::testing
