/*
 * Serves the app's built-in assets to WebKit under its own URI scheme. Each request's URI goes to
 * respond_to_asset_request, and the answer's body, status, content type and security policy become
 * the WebKit response. The asset table is handed to WebKit by address and read on every request,
 * so it must outlive the web context.
 */
#include "corvella/host/gtk/asset_scheme.h"

#include "corvella/host/shell/asset_response.h"
#include "corvella/host/shell/shell_config.h"

#include <string>

namespace corvella::host {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetTable*>(data);
  AssetResponse answer = respond_to_asset_request(assets, webkit_uri_scheme_request_get_uri(request));

  // The body moves to the heap so GBytes can use it without a copy. The free function deletes it
  // when the last reference is dropped.
  auto* body = new std::vector<std::byte>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer p) { delete static_cast<std::vector<std::byte>*>(p); }, body);
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  // No reason phrase is given, only the status code.
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  const std::string content_type(answer.content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              answer.content_security_policy.c_str());
  // no-store makes every load ask the scheme again rather than reuse a cached answer.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

} // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<AssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure and CORS-enabled, so pages under the scheme are treated as secure origins and
  // can fetch from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace corvella::host
