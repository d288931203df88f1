#include "relay_session.h"

#include "corvella/host/relay_client/host_client.h"
#include "corvella/host/relay_client/server_messages.h"
#include "corvella/relay/protocol/message_limits.h"
#include "corvella/relay/protocol/server_to_host_message.h"
#include "corvella/relay/socket_options.h"
#include "corvella/support/json_codec.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <iostream>
#include <type_traits>
#include <variant>

namespace corvella::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
} // namespace

struct RelaySession::Target {
  std::string host;        // as resolved: an IPv6 address without its brackets
  std::string host_header; // as written in the URL, brackets kept
  std::string port;
  std::string resource; // path and query
  std::string scheme;
};

namespace {

std::expected<RelaySession::Target, std::string> parse_target(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return std::unexpected(parsed.error().message());
  }
  // A URL without a path asks for the root. The resource is built from one view so that no
  // short literal is assigned over a string (GCC 12 at -O3 takes that for an overlapping copy).
  const std::string_view resource = parsed->encoded_resource();
  return RelaySession::Target{parsed->host_address(), std::string(parsed->encoded_host()),
                              parsed->has_port() ? std::string(parsed->port()) : "80",
                              std::string(resource.empty() ? std::string_view("/") : resource),
                              std::string(parsed->scheme())};
}

// The wire name of the message's case, for the refusal line.
std::string_view wire_name(const relay::HostMessage& message) {
  return std::visit(
      [](const auto& m) { return support::json::Record<std::remove_cvref_t<decltype(m)>>::name; },
      message);
}

} // namespace

std::shared_ptr<const std::string> checked_wire_text(const relay::HostMessage& message) {
  auto text = std::make_shared<const std::string>(relay::write_host_message(message));
  if (text->size() > relay::kHostMessageLimit) {
    std::cerr << fmt::format("Host client dropped a {} message of {} bytes: the relay takes at "
                             "most {} bytes\n",
                             wire_name(message), text->size(), relay::kHostMessageLimit);
    return nullptr;
  }
  return text;
}

RelaySession::RelaySession(asio::io_context& context, AppHandle app, std::string url,
                           std::filesystem::path db_path)
    : app_(app), url_(std::move(url)), db_path_(std::move(db_path)),
      strand_(asio::make_strand(context)), resolver_(strand_), retry_timer_(strand_) {}

void RelaySession::run() {
  asio::co_spawn(
      strand_, [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->loop(); },
      asio::detached);
}

void RelaySession::send(std::shared_ptr<const std::string> text) {
  asio::post(strand_, [self = shared_from_this(), text = std::move(text)]() mutable {
    self->queue(std::move(text));
  });
}

void RelaySession::close() {
  asio::post(strand_, [self = shared_from_this()] {
    self->closing_ = true;
    self->resolver_.cancel();
    self->retry_timer_.cancel();
    if (self->socket_) {
      self->shut(*self->socket_);
    }
  });
}

bool RelaySession::is_connected() const {
  std::lock_guard lock(status_mutex_);
  return connected_;
}

bool RelaySession::is_running() const {
  std::lock_guard lock(status_mutex_);
  return !ended_;
}

// Connects, reads until the connection ends, pauses and connects again, until closed. Only the
// first connection's failure ends the session; a lost connection is tried again for ever.
asio::awaitable<void> RelaySession::loop() {
  const std::string shown = shown_url(url_);
  const auto target = parse_target(url_);
  if (!target) {
    std::cerr << fmt::format("Host client invalid URL '{}': {}\n", shown, target.error());
    end();
    co_return;
  }
  bool was_open = false;
  bool told_failure = false; // a line was written for the current run of failed tries
  auto retry_pause = kFirstRetryPause;
  while (!closing_) {
    socket_ = std::make_shared<Socket>(strand_);
    const auto opened = co_await open(*socket_, *target);
    if (closing_) {
      break;
    }
    if (!opened) {
      socket_.reset();
      if (!told_failure) {
        std::cerr << fmt::format("Host client failed to connect to {}: {}\n", shown,
                                 opened.error());
        told_failure = true;
      }
      if (!was_open) {
        app_.emit("host-connection-failed", support::json::to_json(opened.error()));
        break;
      }
      co_await pause(retry_pause);
      retry_pause = std::min(retry_pause * 2, kLongestRetryPause);
      continue;
    }
    was_open = true;
    told_failure = false;
    retry_pause = kFirstRetryPause;
    set_connected(true);
    app_.emit("host-connected", support::json::to_json(shown));
    start_writer();
    co_await read_all(socket_);
    set_connected(false);
    shut(*socket_); // a write still in flight ends now
    socket_.reset();
    app_.emit("host-disconnected", "null");
    if (!closing_) {
      co_await pause(retry_pause);
    }
  }
  end();
}

asio::awaitable<std::expected<void, std::string>> RelaySession::open(Socket& socket,
                                                                     const Target& target) {
  // No TLS here: only plain WebSocket URLs can connect.
  if (target.scheme != "ws") {
    co_return std::unexpected(fmt::format("URL scheme not supported: {}", target.scheme));
  }
  auto [resolve_error, endpoints] =
      co_await resolver_.async_resolve(target.host, target.port, kTuple);
  if (resolve_error) {
    co_return std::unexpected(resolve_error.message());
  }
  auto [connect_error, endpoint] =
      co_await beast::get_lowest_layer(socket).async_connect(endpoints, kTuple);
  if (connect_error) {
    co_return std::unexpected(connect_error.message());
  }
  // Small messages leave at once; a socket that refuses the option still works.
  static_cast<void>(relay::set_no_delay(beast::get_lowest_layer(socket).socket()));
  const std::string host = fmt::format("{}:{}", target.host_header, target.port);
  auto [handshake_error] = co_await socket.async_handshake(host, target.resource, kTuple);
  if (handshake_error) {
    co_return std::unexpected(handshake_error.message());
  }
  socket.text(true);
  // A relay that vanished without closing is noticed: pings when the link is quiet.
  auto timeouts = beast::websocket::stream_base::timeout::suggested(beast::role_type::client);
  timeouts.idle_timeout = kIdleTimeout;
  timeouts.keep_alive_pings = true;
  socket.set_option(timeouts);
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> RelaySession::read_all(std::shared_ptr<Socket> socket) {
  // Library replies join the queue like every other message, refused as they are when too large.
  const std::function<void(relay::HostMessage)> reply = [this](relay::HostMessage message) {
    if (auto text = checked_wire_text(message)) {
      queue(std::move(text));
    }
  };
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await socket->async_read(buffer, kTuple);
    if (error) {
      co_return;
    }
    if (socket->got_text()) {
      if (auto message =
              relay::read_server_to_host_message(beast::buffers_to_string(buffer.data()))) {
        handle_server_message({app_, db_path_, reply}, std::move(*message));
      }
    }
    buffer.consume(buffer.size());
  }
}

void RelaySession::queue(std::shared_ptr<const std::string> text) {
  if (!is_running()) {
    return;
  }
  queued_bytes_ += text->size();
  queue_.push_back(std::move(text));
  // The oldest go first, but never the one being written.
  std::size_t dropped = 0;
  while (queued_bytes_ > kQueueByteLimit && queue_.size() > (writing_ ? 2U : 1U)) {
    auto& oldest = queue_[writing_ ? 1 : 0];
    queued_bytes_ -= oldest->size();
    queue_.erase(queue_.begin() + (writing_ ? 1 : 0));
    ++dropped;
  }
  if (dropped > 0 && !overflowed_) {
    std::cerr << fmt::format("Host client dropped its oldest messages: more than {} bytes were "
                             "waiting for the relay\n",
                             kQueueByteLimit);
    overflowed_ = true;
  }
  start_writer();
}

void RelaySession::start_writer() {
  if (writing_ || queue_.empty() || !is_connected()) {
    return;
  }
  writing_ = true;
  asio::co_spawn(
      strand_,
      [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->write_all(); },
      asio::detached);
}

asio::awaitable<void> RelaySession::write_all() {
  while (!queue_.empty() && is_connected()) {
    const auto socket = socket_;
    const auto text = queue_.front(); // kept alive until the write is done
    auto [error, written] = co_await socket->async_write(asio::buffer(*text), kTuple);
    if (!is_running()) {
      break; // the session ended meanwhile: `end` emptied the queue, this message with it
    }
    // Sent or lost with its connection: either way it leaves the queue.
    queued_bytes_ -= text->size();
    queue_.pop_front();
    if (error) {
      shut(*socket); // the reader ends too, and the loop tries again
      break;
    }
  }
  if (queue_.empty()) {
    overflowed_ = false;
  }
  writing_ = false;
  start_writer(); // a new connection may have opened meanwhile
}

asio::awaitable<void> RelaySession::pause(std::chrono::milliseconds length) {
  retry_timer_.expires_after(length);
  static_cast<void>(co_await retry_timer_.async_wait(kTuple));
}

void RelaySession::shut(Socket& socket) {
  beast::error_code ignored;
  auto& stream = beast::get_lowest_layer(socket);
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream.close();
}

void RelaySession::set_connected(bool connected) {
  std::lock_guard lock(status_mutex_);
  connected_ = connected;
}

void RelaySession::end() {
  {
    std::lock_guard lock(status_mutex_);
    connected_ = false;
    ended_ = true;
  }
  queue_.clear();
  queued_bytes_ = 0;
}

} // namespace corvella::host
