// The relay's listener, its accept loop and the HTTP side of every connection: routing, the plain
// answers, the static folder and the hand-over of WebSocket routes to their connection tasks.
#include "corvella/relay/server.h"

#include "connections.h"
#include "corvella/relay/socket_options.h"
#include "corvella/relay/static_files.h"
#include "corvella/support/log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/buffers_generator.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <string_view>

namespace corvella::relay {
namespace {

namespace asio = detail::asio;
namespace beast = detail::beast;
namespace http = detail::http;
using tcp = asio::ip::tcp;
using detail::HttpRequest;
using detail::use_nothrow;

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kBanner =
    "Local Corvella Karaoke server is running. Connect via /singer (WebSocket).";
// Each request read gets this long; a timeout ends the session.
constexpr std::chrono::seconds kHttpTimeout{30};
// A body over 64 KiB fails the read and so ends the session.
constexpr std::size_t kHttpBodyLimit = 64 * 1024;
// The wait after a transient accept error, so a shortage of descriptors does not turn the loop
// into a busy spin.
constexpr std::chrono::milliseconds kAcceptPause{100};

// Everything a request handler needs; shared read-only by the serve task and every connection.
struct Router {
  std::shared_ptr<ServerState> state;
  // When set, "/" and every path other than the named routes are served from this folder instead
  // of the banner or 404.
  std::optional<std::filesystem::path> static_folder;
  ConnectionSettings settings;
};

// "{host}:{port}" as an IPv4 address with a port or a bracketed IPv6 address with a port.
std::optional<tcp::endpoint> parse_socket_address(std::string_view text) {
  // The last colon splits off the port, so the colons inside an IPv6 address stay in the host:
  // "[::1]:8080" gives host "[::1]" and port 8080.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  std::uint16_t port = 0;
  // Parsing into a 16-bit value rejects ports above 65535. The `end` check rejects trailing
  // characters such as "80x", and an empty port is rejected too.
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc{} || end != port_text.data() + port_text.size()) {
    return std::nullopt;
  }
  boost::system::error_code parse_ec;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    const auto v6 =
        asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), parse_ec);
    return parse_ec ? std::nullopt : std::optional(tcp::endpoint(v6, port));
  }
  // An unbracketed host is tried only as IPv4, so "::1" without brackets or a name such as
  // "localhost" yields nullopt.
  const auto v4 = asio::ip::make_address_v4(std::string(host), parse_ec);
  return parse_ec ? std::nullopt : std::optional(tcp::endpoint(v4, port));
}

IoError os_error(const boost::system::error_code& ec) {
  return IoError{IoError::Kind::Os, ec.message()};
}

// Accept errors after which the listener is still sound: out of descriptors or memory for the
// moment, or a connection that died before it was taken.
bool is_transient_accept_error(const boost::system::error_code& ec) {
  namespace errc = boost::system::errc;
  return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
         ec == errc::too_many_files_open_in_system || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == errc::protocol_error ||
         ec == asio::error::connection_reset || ec == asio::error::timed_out;
}

http::response<http::string_body> plain_response(const HttpRequest& request, http::status status,
                                                 std::string_view body) {
  // The response uses the request's HTTP version. Content-Type is set only for a non-empty body,
  // keep-alive follows the request, and prepare_payload sets the Content-Length.
  http::response<http::string_body> response(status, request.version());
  if (!body.empty()) {
    response.set(http::field::content_type, kPlainText);
  }
  response.body() = std::string(body);
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

enum class Route { Singer, Host, Health, Root, Other };

Route route_of(std::string_view path, const Router& router) {
  // Paths match exactly, so "/singer/" or "/Health" fall to Other and reach the static folder or a
  // 404.
  if (path == "/singer") {
    return Route::Singer;
  }
  if (path == "/host") {
    return Route::Host;
  }
  if (path == "/health") {
    return Route::Health;
  }
  if (path == "/" && !router.static_folder) {
    return Route::Root;
  }
  return Route::Other;
}

// Whether the query of `url` holds "token=" with the host token.
bool carries_host_token(const boost::urls::url_view& url, const ServerState& state) {
  const auto params = url.params();
  // `find` returns the first "token" parameter only. `has_value` is false for a bare "?token" with
  // no '=', which is refused.
  const auto it = params.find("token");
  if (it == params.end()) {
    return false;
  }
  const auto param = *it;
  return param.has_value && state.host_token_matches(param.value);
}

// Serves requests on one accepted socket until it closes or is upgraded.
asio::awaitable<void> http_session(tcp::socket socket, std::shared_ptr<const Router> router) {
  beast::tcp_stream stream(std::move(socket));
  // The buffer outlives each request, so bytes read past one request stay for the next. The parser
  // is made anew because each one parses a single message.
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kHttpBodyLimit);
    stream.expires_after(kHttpTimeout);
    auto [read_ec, n] = co_await http::async_read(stream, buffer, parser, use_nothrow);
    // Any read error, a timeout, a body over the limit or the peer closing ends the session; the
    // socket closes when the stream is destroyed.
    if (read_ec) {
      co_return;
    }
    HttpRequest request = parser.release();
    const auto url = boost::urls::parse_uri_reference(
        std::string_view(request.target().data(), request.target().size()));
    // An unparsable target gets a 400, and the session ends whatever the keep-alive.
    if (!url) {
      auto response = plain_response(request, http::status::bad_request, "");
      static_cast<void>(co_await http::async_write(stream, response, use_nothrow));
      co_return;
    }
    // The path is still percent-encoded, so "/sing%65r" does not route to the singer socket.
    const std::string_view path(url->encoded_path().data(), url->encoded_path().size());
    const Route route = route_of(path, *router);
    const bool get = request.method() == http::verb::get;
    const bool websocket_route = route == Route::Singer || route == Route::Host;
    if (get && route == Route::Singer) {
      // The connection task answers the upgrade, or gives Beast's standard rejection of a GET
      // that is not a valid upgrade, and owns the stream from here on.
      co_await detail::handle_singer_socket(std::move(stream), std::move(request), router->state,
                                            router->settings);
      co_return;
    }
    // A GET on "/host" with a missing or wrong token falls through and gets the 403 below.
    if (get && route == Route::Host && carries_host_token(*url, *router->state)) {
      co_await detail::handle_host_socket(std::move(stream), std::move(request), router->state,
                                          router->settings);
      co_return;
    }
    http::message_generator response = [&]() -> http::message_generator {
      // Other is checked first, so the static folder or the 404 answers any method. The known
      // routes answer a non-GET with 405 and an Allow of GET.
      if (route == Route::Other) {
        if (router->static_folder) {
          return serve_static_file(*router->static_folder, *url, request);
        }
        return plain_response(request, http::status::not_found, "");
      }
      if (!get) {
        auto r = plain_response(request, http::status::method_not_allowed, "");
        r.set(http::field::allow, "GET");
        return r;
      }
      if (websocket_route) { // "/host" without the token: refused before any upgrade
        return plain_response(request, http::status::forbidden, "");
      }
      return plain_response(request, http::status::ok, route == Route::Health ? "OK" : kBanner);
    }();
    // Read before the response is moved into the write.
    const bool keep_alive = response.keep_alive();
    auto [write_ec, written] =
        co_await beast::async_write(stream, std::move(response), use_nothrow);
    if (write_ec || !keep_alive) {
      beast::error_code ignored;
      // Half-closing the send side lets the peer read everything written before it sees the end.
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

// co_spawn hands a null exception_ptr when the task finished normally, which is not reported.
void report_task_failure(std::exception_ptr failure) {
  if (!failure) {
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    support::log_warn(fmt::format("Relay connection task failed: {}", e.what()));
  } catch (...) {
    support::log_warn("Relay connection task failed");
  }
}

// Accepts connections until a lasting error; each socket gets its own strand.
asio::awaitable<void> serve(tcp::acceptor acceptor, std::shared_ptr<const Router> router) {
  asio::steady_timer pause(acceptor.get_executor());
  for (;;) {
    auto [ec, socket] =
        co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), use_nothrow);
    if (ec) {
      if (is_transient_accept_error(ec)) {
        support::log_warn(fmt::format("Relay accept failed, retrying: {}", ec.message()));
        pause.expires_after(kAcceptPause);
        static_cast<void>(co_await pause.async_wait(use_nothrow));
        continue;
      }
      // A lasting error ends the loop, and the acceptor closes with the task; run_server has long
      // returned, so this line on stderr is the only report.
      std::fputs(fmt::format("Local server error: {}\n", ec.message()).c_str(), stderr);
      co_return;
    }
    // Small messages leave at once; a socket that refuses the option still works.
    static_cast<void>(set_no_delay(socket));
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, http_session(std::move(socket), router), report_task_failure);
  }
}

} // namespace

asio::awaitable<std::expected<BoundAddress, IoError>> run_server(std::shared_ptr<ServerState> state,
                                                                 std::uint16_t port) {
  // Listens on every IPv4 interface, with no static folder and the default ConnectionSettings.
  co_return co_await run_server_with_host(std::move(state), "0.0.0.0", port, std::nullopt);
}

asio::awaitable<std::expected<BoundAddress, IoError>>
run_server_with_host(std::shared_ptr<ServerState> state, std::string host, std::uint16_t port,
                     std::optional<std::filesystem::path> static_folder,
                     ConnectionSettings settings) {
  auto router =
      std::make_shared<const Router>(Router{std::move(state), std::move(static_folder), settings});
  // Host and port are joined so the one parser checks both; a host that is neither an IPv4 literal
  // nor a bracketed IPv6 one gives InvalidInput.
  const auto address = parse_socket_address(fmt::format("{}:{}", host, port));
  if (!address) {
    co_return std::unexpected(
        IoError{IoError::Kind::InvalidInput, "invalid socket address syntax"});
  }
  const auto executor = co_await asio::this_coro::executor;
  tcp::acceptor acceptor(executor);
  boost::system::error_code ec;
  // Each failing step returns its OS error, and the acceptor closes as it goes out of scope.
  if (acceptor.open(address->protocol(), ec); ec) {
    co_return std::unexpected(os_error(ec));
  }
  // Lets a restarted server bind the port while connections from the previous one linger in
  // TIME_WAIT.
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) {
    co_return std::unexpected(os_error(ec));
  }
  if (acceptor.bind(*address, ec); ec) {
    co_return std::unexpected(os_error(ec));
  }
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) {
    co_return std::unexpected(os_error(ec));
  }
  // Reports the port actually bound, so a request for port 0 learns the one the OS chose.
  const BoundAddress bound = acceptor.local_endpoint(ec);
  if (ec) {
    co_return std::unexpected(os_error(ec));
  }
  // The serve task runs on its own; nobody waits for it.
  asio::co_spawn(asio::make_strand(executor), serve(std::move(acceptor), std::move(router)),
                 report_task_failure);
  co_return bound;
}

} // namespace corvella::relay
