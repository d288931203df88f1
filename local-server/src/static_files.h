// The optional static-folder file service: answers a request from a file inside the folder.
// Only files inside the folder are ever served: a path with "..", "." or an encoded separator in
// a segment, or one that leads outside the folder through a link, answers 404.
#pragma once

#include "http_types.h"

#include <boost/beast/http/message_generator.hpp>
#include <boost/url/url_view.hpp>
#include <filesystem>

namespace corvella::relay::detail {

[[nodiscard]] http::message_generator serve_static_file(const std::filesystem::path& folder,
                                                        const boost::urls::url_view& url,
                                                        const HttpRequest& request);

} // namespace corvella::relay::detail
