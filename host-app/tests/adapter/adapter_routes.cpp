/*
 * Routes the adapter's HTTP requests. An authorized POST /invoke runs a host command through the
 * caller and returns its bridge reply. An authorized GET /events long-polls the event log. Any
 * other target is served as a static file from the page folder.
 */
#include "adapter_routes.h"

#include "corvella/host/shell/bridge_protocol.h"
#include "corvella/relay/static_files.h"
#include "corvella/support/secret_token.h"

#include <boost/url/parse.hpp>
#include <charconv>
#include <optional>
#include <thread>

namespace corvella::host::testing {
namespace {

constexpr std::string_view kBearer = "Bearer ";

// Builds a JSON response with the request's HTTP version; prepare_payload sets the length from the
// body.
http::message_generator answer(const HttpRequest& request, http::status status, std::string json) {
  http::response<http::string_body> response(status, request.version());
  response.set(http::field::content_type, "application/json");
  response.set(http::field::cache_control, "no-store");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(json);
  response.prepare_payload();
  return response;
}

// The "after" number of the query; nothing when it is absent or not a whole number.
std::optional<std::uint64_t> after_number(const boost::urls::url_view& url) {
  const auto it = url.params().find("after");
  if (it == url.params().end()) {
    return std::nullopt;
  }
  const std::string text = (*it).value;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A sign, an empty value or trailing characters make the number absent, so the poll answers at
  // once with only where the log stands.
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return n;
}

} // namespace

http::message_generator AdapterRoutes::handle(const HttpRequest& request) const {
  const auto url = boost::urls::parse_origin_form(request.target());
  // A target that is not in origin form gets 400 before any route is checked.
  if (!url) {
    return answer(request, http::status::bad_request, "{}");
  }
  if (url->path() == "/invoke" && request.method() == http::verb::post) {
    return authorized(request) ? invoke(request) : answer(request, http::status::forbidden, "{}");
  }
  if (url->path() == "/events" && request.method() == http::verb::get) {
    return authorized(request) ? poll_events(request, *url)
                               : answer(request, http::status::forbidden, "{}");
  }
  return relay::serve_static_file(config_.page_folder, *url, request);
}

bool AdapterRoutes::authorized(const HttpRequest& request) const {
  const std::string_view header = request[http::field::authorization];
  // The header must start with the exact "Bearer " prefix; the rest is compared with the token by
  // token_matches.
  return header.starts_with(kBearer) &&
         support::token_matches(config_.token, header.substr(kBearer.size()));
}

http::message_generator AdapterRoutes::invoke(const HttpRequest& request) const {
  const auto body = read_invoke_body(request.body());
  // A body that cannot be read never reaches the host and is answered with its read error.
  const CommandAnswer result =
      body ? host_.call(*body) : CommandAnswer(std::unexpected(body.error()));
  // Held back on this connection's thread only: other calls go on meanwhile.
  if (const auto delay =
          body ? config_.answer_delays.find(body->command) : config_.answer_delays.end();
      delay != config_.answer_delays.end()) {
    std::this_thread::sleep_for(delay->second);
  }
  return answer(request, http::status::ok,
                result ? bridge_reply_value(*result) : bridge_reply_error(result.error()));
}

http::message_generator AdapterRoutes::poll_events(const HttpRequest& request,
                                                   const boost::urls::url_view& url) const {
  return answer(request, http::status::ok,
                event_batch_json(events_.after(after_number(url), config_.poll_wait)));
}

} // namespace corvella::host::testing
