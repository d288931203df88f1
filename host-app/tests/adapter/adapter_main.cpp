// corvella-test-adapter [OPTION]... PAGE_FOLDER [DATA_FOLDER]
//
// The browser tests' stand-in for the native shell: serves the built page from PAGE_FOLDER and
// carries the test bridge's calls and event polls to a real host (catalog in DATA_FOLDER, or in
// a temporary folder it makes and removes; audio on SDL's dummy driver, or none at all with
// --no-audio-device). Listens on 127.0.0.1 at a free port with a fresh token, and prints one
// line, "http://127.0.0.1:PORT TOKEN", once it is ready. Runs until SIGTERM or SIGINT. The
// options are in adapter_options.h.
#include "adapter_options.h"
#include "adapter_routes.h"
#include "corvella/support/random.h"
#include "corvella/support/secret_token.h"
#include "loopback_server.h"
#include "test_host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace corvella::host::testing;

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "corvella-test-adapter: %s\n", text.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

// Blocks the stop signals in this thread and every thread started after it; `sigwait` takes them.
sigset_t block_stop_signals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  return stop;
}

std::optional<fs::path> make_temp_folder() {
  std::string pattern = (fs::temp_directory_path() / "corvella-adapter-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::nullopt;
  }
  return fs::path(pattern);
}

// A driver name SDL has no driver for: opening the sound output fails as without a device.
constexpr const char* kNoAudioDriver = "none";

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto options = read_adapter_options(args);
  if (!options) {
    fail(options.error());
  }
  ::setenv("SDL_AUDIODRIVER", options->no_audio_device ? kNoAudioDriver : "dummy", 1);
  const sigset_t stop = block_stop_signals();

  const std::optional<fs::path> made = options->data_folder ? std::nullopt : make_temp_folder();
  const fs::path data_folder = options->data_folder.value_or(made.value_or(fs::path()));
  if (data_folder.empty()) {
    fail("cannot make a temporary folder");
  }
  const auto host = TestHost::start(data_folder);
  HostCaller caller(host->dispatcher());
  const AdapterRoutes routes(caller, host->events(),
                             RouteConfig{.page_folder = options->page_folder,
                                         .token = corvella::support::make_hex_token(
                                             corvella::support::SystemRandom::instance()),
                                         .answer_delays = options->answer_delays});
  LoopbackServer server(routes);
  const auto port = server.listen();
  if (!port) {
    fail("cannot listen on 127.0.0.1: " + port.error());
  }
  std::printf("http://127.0.0.1:%u %s\n", static_cast<unsigned>(*port), routes.token().c_str());
  std::fflush(stdout);
  std::thread([&server] { server.run(); }).detach();

  int signal = 0;
  sigwait(&stop, &signal);
  if (made) {
    std::error_code ec;
    fs::remove_all(*made, ec);
  }
  // The host lives until the process ends, as the program's does: no destructors run.
  std::fflush(nullptr);
  std::_Exit(0);
}
