#include "connection_task.h"

#include "corvella/host/relay/server_messages.h"
#include "corvella/relay/runtime.h"
#include "corvella/support/json_codec.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <iostream>

namespace corvella::host {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Socket = websocket::stream<beast::tcp_stream>;
using Flag = std::shared_ptr<std::atomic<bool>>;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct Target {
  std::string host;        // as resolved: an IPv6 address without its brackets
  std::string host_header; // as written in the URL, brackets kept
  std::string port;
  std::string resource; // path and query
  std::string scheme;
};

std::expected<Target, std::string> parse_target(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return std::unexpected(parsed.error().message());
  }
  Target target{parsed->host_address(), std::string(parsed->encoded_host()),
                parsed->has_port() ? std::string(parsed->port()) : "80",
                std::string(parsed->encoded_resource()), std::string(parsed->scheme())};
  if (target.resource.empty()) {
    target.resource = "/";
  }
  return target;
}

// Opens the WebSocket; the failure's description otherwise.
asio::awaitable<std::expected<void, std::string>> open(Socket& socket, const Target& target) {
  // No TLS here: only plain WebSocket URLs can connect.
  if (target.scheme != "ws") {
    co_return std::unexpected(fmt::format("URL scheme not supported: {}", target.scheme));
  }
  asio::ip::tcp::resolver resolver(socket.get_executor());
  auto [resolve_error, endpoints] =
      co_await resolver.async_resolve(target.host, target.port, kTuple);
  if (resolve_error) {
    co_return std::unexpected(resolve_error.message());
  }
  auto [connect_error, endpoint] =
      co_await beast::get_lowest_layer(socket).async_connect(endpoints, kTuple);
  if (connect_error) {
    co_return std::unexpected(connect_error.message());
  }
  const std::string host = fmt::format("{}:{}", target.host_header, target.port);
  auto [handshake_error] = co_await socket.async_handshake(host, target.resource, kTuple);
  if (handshake_error) {
    co_return std::unexpected(handshake_error.message());
  }
  co_return std::expected<void, std::string>{};
}

// Keeps the writer's wake function attached for as long as the writer lives. A wake posts the
// cancel of the writer's timer onto the connection's strand, where the writer waits on it.
class WakeupRegistration {
public:
  WakeupRegistration(WriterWakeup& wakeup, const std::shared_ptr<asio::steady_timer>& timer)
      : wakeup_(wakeup) {
    wakeup.attach([weak = std::weak_ptr(timer), executor = timer->get_executor()] {
      asio::post(executor, [weak] {
        if (auto alive = weak.lock()) {
          alive->cancel();
        }
      });
    });
  }
  WakeupRegistration(const WakeupRegistration&) = delete;
  WakeupRegistration& operator=(const WakeupRegistration&) = delete;
  ~WakeupRegistration() { wakeup_.detach(); }

private:
  WriterWakeup& wakeup_;
};

// Sends queued messages in order until the queue ends, a send fails, the reader has ended or
// the client is closed (then the socket is closed, which ends the reader too).
asio::awaitable<void> writer(std::shared_ptr<Socket> socket, HostMessageReceiver queue,
                             std::shared_ptr<WriterWakeup> wakeup, Flag reader_done, Flag closing) {
  auto timer = std::make_shared<asio::steady_timer>(socket->get_executor());
  const WakeupRegistration registration(*wakeup, timer);
  for (;;) {
    if (closing->load(std::memory_order_relaxed)) {
      beast::error_code ignored;
      beast::get_lowest_layer(*socket).socket().shutdown(asio::ip::tcp::socket::shutdown_both,
                                                         ignored);
      beast::get_lowest_layer(*socket).close();
      co_return;
    }
    if (reader_done->load(std::memory_order_relaxed)) {
      co_return;
    }
    auto message = queue.try_recv();
    if (!message) {
      if (queue.has_ended()) {
        co_return;
      }
      // Sleeps until woken. Wakes run on this strand, so none can fall between the looks above
      // and the start of the wait: it either comes first (and the looks see its cause) or
      // cancels the wait.
      timer->expires_at(asio::steady_timer::time_point::max());
      (void)co_await timer->async_wait(kTuple);
      continue;
    }
    socket->text(true);
    const std::string text = relay::write_host_message(*message);
    auto [error, written] = co_await socket->async_write(asio::buffer(text), kTuple);
    if (error) {
      co_return;
    }
  }
}

// Hands every readable text frame to the message handler until the connection ends.
asio::awaitable<void> reader(std::shared_ptr<Socket> socket, AppHandle app,
                             std::filesystem::path db_path, OutgoingSender replies,
                             Flag reader_done) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await socket->async_read(buffer, kTuple);
    if (error) {
      break;
    }
    if (socket->got_text()) {
      if (auto message =
              relay::read_server_to_host_message(beast::buffers_to_string(buffer.data()))) {
        handle_server_message({app, db_path, replies}, std::move(*message));
      }
    }
    buffer.consume(buffer.size());
  }
  reader_done->store(true, std::memory_order_relaxed);
  replies.wake();
}

// Ends a task whose connection never opened: the queue closes (what it holds and what is sent
// later is dropped) before the flag falls, so a caller that sees the flag down finds it closed.
void end_unopened(ConnectionTask& task) {
  { const HostMessageReceiver closed = std::move(task.queue); }
  task.connected->store(false, std::memory_order_relaxed);
}

asio::awaitable<void> run_connection(ConnectionTask task) {
  using namespace asio::experimental::awaitable_operators;
  task.connected->store(true, std::memory_order_relaxed);
  const std::string shown = shown_url(task.url);
  auto target = parse_target(task.url);
  if (!target) {
    std::cerr << fmt::format("Host client invalid URL '{}': {}\n", shown, target.error());
    end_unopened(task);
    co_return;
  }
  auto socket = std::make_shared<Socket>(co_await asio::this_coro::executor);
  if (auto opened = co_await open(*socket, *target); !opened) {
    std::cerr << fmt::format("Host client failed to connect to {}: {}\n", shown, opened.error());
    task.app.emit("host-connection-failed", support::json::to_json(opened.error()));
    end_unopened(task);
    co_return;
  }
  task.app.emit("host-connected", support::json::to_json(shown));
  auto reader_done = std::make_shared<std::atomic<bool>>(false);
  co_await (
      writer(socket, std::move(task.queue), std::move(task.wakeup), reader_done, task.closing) &&
      reader(socket, task.app, std::move(task.db_path), std::move(task.replies), reader_done));
  task.connected->store(false, std::memory_order_relaxed);
  task.app.emit("host-disconnected", "null");
}

} // namespace

void spawn_connection_task(relay::Runtime& runtime, ConnectionTask task) {
  asio::co_spawn(asio::make_strand(runtime.context()), run_connection(std::move(task)),
                 asio::detached);
}

} // namespace corvella::host
