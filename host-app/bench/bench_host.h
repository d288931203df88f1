// The host as the benchmarks drive it: the shared state with an audio queue that nobody reads,
// no events and no windows, and the dispatcher with the host's command table. Asynchronous
// commands run inline.
#pragma once

#include "corvella/host/command_table/dispatcher.h"

#include <string>
#include <string_view>
#include <utility>

namespace corvella::host::bench {

class NullSink final : public EventSink {
public:
  void emit(std::string_view, std::string) override {}
};

class NoWindows final : public WindowFacility {
public:
  AppWindow* find_window(std::string_view) override { return nullptr; }
};

struct Host {
  Host()
      : queue(make_audio_queue()), state(SharedStateInit{.cmd_tx = queue.first,
                                                         .db_path = kCatalogFileName,
                                                         .library_path = std::nullopt,
                                                         .playlist = {},
                                                         .session = nullptr}) {}
  std::pair<AudioCmdSender, AudioCmdReceiver> queue;
  SharedState state;
  NullSink sink;
  NoWindows windows;
  Dispatcher dispatcher{state, AppHandle(sink, windows),
                        [](std::function<void()> task) { task(); }};
};

} // namespace corvella::host::bench
