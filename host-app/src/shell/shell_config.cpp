/*
 * Holds the shell's fixed settings: a solid-colour window icon and the page's content security
 * policy.
 */
#include "corvella/host/shell/shell_config.h"

namespace corvella::host {

IconPixels default_window_icon() {
  IconPixels pixels{};
  // Steps four bytes per pixel, the last byte set to 0xFF for full opacity, so IconPixels' size
  // must be a multiple of four.
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0xE9;
    pixels[i + 1] = 0x45;
    pixels[i + 2] = 0x60;
    pixels[i + 3] = 0xFF;
  }
  return pixels;
}

std::string content_security_policy(std::string_view script_csp_hash) {
  std::string script_src = "script-src 'self'";
  // With an empty hash only same-origin scripts are allowed; otherwise the hash is added, giving
  // "script-src 'self' 'sha256-…'".
  if (!script_csp_hash.empty()) {
    script_src += ' ';
    script_src += script_csp_hash;
  }
  return "default-src 'none'; " + script_src +
         "; style-src 'self'; img-src 'self' data:; font-src 'self'; connect-src 'self'; "
         "base-uri 'none'; form-action 'none'; frame-src 'none'; object-src 'none'";
}

} // namespace corvella::host
