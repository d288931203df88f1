// The relay's optional static-folder file service, public so that other HTTP servers on Beast
// (the host's browser-test adapter) answer files by the same rules: a request is answered from a
// file inside the folder, and only files inside the folder are ever served: a path with "..",
// "." or an encoded separator in a segment, or one that leads outside the folder through a
// link, answers 404. Any thread; it only reads files.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/url/url_view.hpp>
#include <filesystem>

namespace corvella::relay {

// GET of a file in `folder` named by `url`'s path (a folder answers its "index.html"): 200 with
// the file and its media type. Another method answers 405 with "Allow: GET"; no such file, 404.
[[nodiscard]] boost::beast::http::message_generator
serve_static_file(const std::filesystem::path& folder, const boost::urls::url_view& url,
                  const boost::beast::http::request<boost::beast::http::string_body>& request);

} // namespace corvella::relay
