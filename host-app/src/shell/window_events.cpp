/*
 * Builds a window's visibility payload, e.g. {"label":"main","visible":true}, with the label
 * escaped by the writer.
 */
#include "corvella/host/shell/window_events.h"

#include "corvella/support/json_writer.h"

namespace corvella::host {

std::string window_visibility_payload(std::string_view label, bool visible) {
  support::json::Writer w;
  w.begin_object();
  w.key("label");
  w.write_string(label);
  w.key("visible");
  w.write_bool(visible);
  w.end_object();
  return w.take();
}

} // namespace corvella::host
