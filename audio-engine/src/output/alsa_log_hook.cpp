#include "alsa_log_hook.h"

#include "corvella/support/log.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fmt/format.h>
#include <mutex>

namespace corvella::audio::output::detail {
namespace {

// The library SDL opens for its ALSA driver, and the shape of snd_lib_error_set_handler.
constexpr const char* kAlsaLibrary = "libasound.so.2";
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                              const char* format, ...);
using SetErrorHandler = int (*)(ErrorHandler);

void alsa_error_to_log(const char* file, int line, const char* function, int err,
                       const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  support::log_debug(fmt::format("ALSA lib {}:{}:({}) {}{}", file ? file : "", line,
                                 function ? function : "", text,
                                 err != 0 ? fmt::format(" (error {})", err) : std::string()));
}

void install() {
  // Kept open for the rest of the process, so the handler stays whatever SDL loads or unloads.
  void* library = ::dlopen(kAlsaLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return;
  }
  if (void* symbol = ::dlsym(library, "snd_lib_error_set_handler")) {
    (void)reinterpret_cast<SetErrorHandler>(symbol)(alsa_error_to_log);
  }
}

} // namespace

void route_alsa_errors_to_log() {
  static std::once_flag once;
  std::call_once(once, install);
}

} // namespace corvella::audio::output::detail
