/*
 * Builds the JavaScript that links a page to the host, and the JSON texts the host sends back to
 * it. bridge_user_script puts an opening that defines `label` in front of kScriptBody, which
 * closes and calls that arrow function; the script installs window.corvella, the window label and
 * a delivery hook. Page calls go out through the webkit message handler, and the host answers each
 * with bridge_reply_value or bridge_reply_error, which `send` parses. Events reach the page when
 * the host evaluates event_delivery_script, which calls the hook with listener ids.
 */
#include "corvella/host/shell/bridge_protocol.h"

#include "corvella/support/json_writer.h"

namespace corvella::host {

namespace {

// Kept in the page's own world: the page reaches the host only through `window.corvella`.
// Replies are JSON texts so that a rejection carries the host's error text as a plain string.
constexpr std::string_view kScriptBody = R"JS(
  const channel = window.webkit.messageHandlers.corvella;
  const listeners = new Map();
  const send = async (message) => {
    const reply = JSON.parse(await channel.postMessage(message));
    if (reply.ok) return reply.value;
    throw reply.error;
  };
  const bridge = Object.freeze({
    async invoke(command, args) {
      return send({ op: "invoke", command: String(command), args: JSON.stringify(args ?? {}) });
    },
    async listen(event, handler) {
      const id = await send({ op: "listen", event: String(event) });
      listeners.set(id, handler);
      return () => {
        if (listeners.delete(id)) send({ op: "unlisten", id }).catch(() => {});
      };
    },
    async pickFolder() {
      return send({ op: "pickFolder" });
    },
  });
  const deliver = (ids, event, payload) => {
    for (const id of ids) {
      const handler = listeners.get(id);
      if (!handler) continue;
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };
  Object.defineProperty(window, "corvella", { value: bridge });
  Object.defineProperty(window, "corvellaWindowLabel", { value: label });
  Object.defineProperty(window, "__corvellaDeliver", { value: deliver });
})();
)JS";

} // namespace

// The writer quotes and escapes the text, so labels, event names and error texts can be spliced
// into script or JSON without ending the string early.
std::string json_text(std::string_view text) {
  support::json::Writer writer;
  writer.write_string(text);
  return writer.take();
}

std::string bridge_user_script(std::string_view window_label) {
  // kScriptBody begins mid-function; this prefix opens the arrow function and defines `label`,
  // without which the script is not valid JavaScript.
  return "(() => {\n  const label = " + json_text(window_label) + ";" + std::string(kScriptBody);
}

std::string bridge_reply_value(std::string_view json) {
  // The value is inserted as is, so the caller must pass text that is already valid JSON.
  return R"({"ok":true,"value":)" + std::string(json) + "}";
}

std::string bridge_reply_error(std::string_view text) {
  // The error is quoted here so the page's `throw reply.error` raises a plain string.
  return R"({"ok":false,"error":)" + json_text(text) + "}";
}

std::string event_delivery_script(std::span<const std::uint64_t> ids, std::string_view event,
                                  std::string_view payload_json) {
  support::json::Writer writer;
  writer.begin_array();
  for (std::uint64_t id : ids) {
    writer.write_uint(id);
  }
  writer.end_array();
  // For ids {3, 7}, event "x" and payload {"a":1} this gives window.__corvellaDeliver([3,7], "x",
  // {"a":1}); ids the page no longer knows are skipped by deliver.
  return "window.__corvellaDeliver(" + writer.take() + ", " + json_text(event) + ", " +
         std::string(payload_json) + ");";
}

} // namespace corvella::host
