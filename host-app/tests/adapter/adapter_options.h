// The adapter's command line:
//   corvella-test-adapter [--answer-delay COMMAND=MS]... [--no-audio-device]
//                         PAGE_FOLDER [DATA_FOLDER]
// --answer-delay holds back the answers of one command by MS milliseconds after it ran, as the
// main loop of a busy host would (their state is that old when the page reads it); it may be
// given for several commands. --no-audio-device starts the host as on a machine whose sound
// output cannot be opened: its audio thread ends at start-up.
#pragma once

#include "adapter_routes.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvella::host::testing {

struct AdapterOptions {
  std::filesystem::path page_folder;
  std::optional<std::filesystem::path> data_folder; // none: a temporary folder of its own
  AnswerDelays answer_delays;
  bool no_audio_device = false;
};

// The options of `args` (the arguments after the program name). Errors: the usage line, or
// what is wrong with an option.
[[nodiscard]] std::expected<AdapterOptions, std::string>
read_adapter_options(std::span<const std::string_view> args);

} // namespace corvella::host::testing
