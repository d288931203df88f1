// Sends ALSA's own error lines to the logging facade instead of standard error. ALSA, which SDL
// loads for its default driver, prints a dozen "ALSA lib ..." lines when a machine has no sound
// card; its error handler is process-wide, so it is set once and stays, and nothing else that
// the process writes to standard error is touched.
// Safe from any thread; call it before SDL starts its audio subsystem.
#pragma once

namespace corvella::audio::output::detail {

// Installs the handler, once per process, when the ALSA library can be loaded (SDL loads the
// same library by the same name, so it shares the handler). Does nothing without ALSA.
void route_alsa_errors_to_log();

} // namespace corvella::audio::output::detail
