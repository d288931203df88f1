/*
 * Serves GET requests from files under one folder. `resolve` turns the URL's path segments into a
 * canonical path, checks with `is_within` that it stays below the canonical folder, and falls back
 * to index.html for a directory; `serve_static_file` then streams the file with a Content-Type
 * from `media_type`. Every refusal, from a bad segment to a file that will not open, answers an
 * empty 404, and any method but GET answers 405.
 */
#include "corvella/relay/static_files.h"

#include "http_types.h"

#include <array>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/file_body.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace corvella::relay {
namespace {

namespace beast = detail::beast;
namespace http = detail::http;
namespace fs = std::filesystem;
using detail::HttpRequest;

// Compares the extension exactly, dot included: "page.html" gives text/html, while ".PNG" or a
// name with no extension falls to application/octet-stream.
std::string_view media_type(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
  }};
  const std::string ext = file.extension().string();
  for (const auto& [e, type] : kTypes) {
    if (e == ext) {
      return type;
    }
  }
  return "application/octet-stream";
}

// Whether `inner` (canonical) is `root` (canonical) or lies below it.
bool is_within(const fs::path& root, const fs::path& inner) {
  // Walks both paths component by component. With root /srv/site, /srv/site/a matches, /srv runs
  // out of components first, and /srv/sitex differs in its last one, so only the first is inside.
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (i == inner.end() || *r != *i) {
      return false;
    }
  }
  return true;
}

// The file under `folder` that `url`'s path names, or nothing when it is not a file inside it.
std::optional<fs::path> resolve(const fs::path& folder, const boost::urls::url_view& url) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) {
    return std::nullopt;
  }
  fs::path wanted = root;
  // Empty segments, as from "//" or a trailing "/", are skipped; a decoded segment holding a
  // separator or NUL, or a dot name, refuses the request before the filesystem is touched.
  for (const auto segment : url.segments()) {
    const std::string_view s(segment.data(), segment.size());
    if (s.empty()) {
      continue;
    }
    if (s == "." || s == ".." || s.find_first_of(std::string_view("/\\\0", 3)) != s.npos) {
      return std::nullopt;
    }
    wanted /= fs::path(std::string(s));
  }
  // Canonical form follows links, so containment is checked on where the path really leads; it
  // also fails when nothing exists there.
  fs::path real = fs::canonical(wanted, ec);
  if (ec || !is_within(root, real)) {
    return std::nullopt;
  }
  // A directory is served by its index.html, checked again because that file may itself be a link
  // leading elsewhere.
  if (fs::is_directory(real, ec)) {
    real = fs::canonical(real / "index.html", ec);
    if (ec || !is_within(root, real)) {
      return std::nullopt;
    }
  }
  if (!fs::is_regular_file(real, ec)) {
    return std::nullopt;
  }
  return real;
}

http::response<http::string_body> empty_answer(const HttpRequest& request, http::status status) {
  http::response<http::string_body> response(status, request.version());
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

} // namespace

http::message_generator serve_static_file(const std::filesystem::path& folder,
                                          const boost::urls::url_view& url,
                                          const HttpRequest& request) {
  if (request.method() != http::verb::get) {
    auto response = empty_answer(request, http::status::method_not_allowed);
    response.set(http::field::allow, "GET");
    return response;
  }
  const auto file = resolve(folder, url);
  if (!file) {
    return empty_answer(request, http::status::not_found);
  }
  http::file_body::value_type body;
  beast::error_code ec;
  // A file that resolved but cannot be opened, such as one removed meanwhile, also answers 404.
  body.open(file->c_str(), beast::file_mode::scan, ec);
  if (ec) {
    return empty_answer(request, http::status::not_found);
  }
  http::response<http::file_body> response(std::piecewise_construct,
                                           std::make_tuple(std::move(body)),
                                           std::make_tuple(http::status::ok, request.version()));
  response.set(http::field::content_type, media_type(*file));
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

} // namespace corvella::relay
