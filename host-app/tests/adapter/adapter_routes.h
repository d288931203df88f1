// The adapter's HTTP routes, which the browser tests' bridge uses in place of the native one:
//   GET /, GET /assets/...  the built page's files (no token);
//   POST /invoke            a host command: {"ok": true, "value": RESULT} or
//                           {"ok": false, "error": TEXT}, always HTTP 200, after the command's
//                           answer delay when it has one;
//   GET /events[?after=K]   the long poll over the host events: {"events": [...], "last": N}.
// The last two need "Authorization: Bearer TOKEN" and answer HTTP 403 without it.
#pragma once

#include "event_log.h"
#include "host_caller.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/url/url_view.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace corvella::host::testing {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;

// How long the answers of a command are held back after it ran, by command name.
using AnswerDelays = std::map<std::string, std::chrono::milliseconds, std::less<>>;

struct RouteConfig {
  std::filesystem::path page_folder;
  std::string token;
  std::chrono::milliseconds poll_wait{2500}; // longest wait of a long poll with nothing new
  AnswerDelays answer_delays = {};           // none: every answer goes out at once
};

class AdapterRoutes {
public:
  AdapterRoutes(HostCaller& host, const EventLog& events, RouteConfig config)
      : host_(host), events_(events), config_(std::move(config)) {}

  // Any thread; a long poll blocks the calling thread for up to `poll_wait`.
  [[nodiscard]] http::message_generator handle(const HttpRequest& request) const;

  [[nodiscard]] const std::string& token() const { return config_.token; }

private:
  [[nodiscard]] bool authorized(const HttpRequest& request) const;
  [[nodiscard]] http::message_generator invoke(const HttpRequest& request) const;
  [[nodiscard]] http::message_generator poll_events(const HttpRequest& request,
                                                    const boost::urls::url_view& url) const;

  HostCaller& host_;
  const EventLog& events_;
  RouteConfig config_;
};

} // namespace corvella::host::testing
