/*
 * Parses the adapter's command line. Flags may appear anywhere among the folder arguments, and
 * --answer-delay takes the next argument as COMMAND=MS. One or two folders are required. An
 * unknown option starting with -- or a wrong folder count yields the usage line.
 */
#include "adapter_options.h"

#include <charconv>
#include <vector>

namespace corvella::host::testing {
namespace {

constexpr std::string_view kUsage =
    "usage: corvella-test-adapter [--answer-delay COMMAND=MS]... [--no-audio-device] "
    "PAGE_FOLDER [DATA_FOLDER]";

// "COMMAND=MS" with a whole number of milliseconds.
std::expected<std::pair<std::string, std::chrono::milliseconds>, std::string>
read_delay(std::string_view text) {
  const auto equals = text.find('=');
  const std::string_view count = equals == std::string_view::npos ? "" : text.substr(equals + 1);
  unsigned ms = 0;
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), ms);
  // Refused: no '=', an empty command before it, an empty count, a count that from_chars cannot
  // read as unsigned (so "-1" fails), or trailing text such as "x=5ms".
  if (equals == 0 || count.empty() || ec != std::errc{} || end != count.data() + count.size()) {
    return std::unexpected("--answer-delay wants COMMAND=MS, not " + std::string(text));
  }
  return std::pair{std::string(text.substr(0, equals)), std::chrono::milliseconds(ms)};
}

} // namespace

std::expected<AdapterOptions, std::string>
read_adapter_options(std::span<const std::string_view> args) {
  AdapterOptions options;
  std::vector<std::string_view> folders;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-audio-device") {
      options.no_audio_device = true;
    } else if (args[i] == "--answer-delay") {
      // The value is the next argument, so a trailing --answer-delay has none.
      if (++i == args.size()) {
        return std::unexpected(std::string(kUsage));
      }
      auto delay = read_delay(args[i]);
      if (!delay) {
        return std::unexpected(std::move(delay.error()));
      }
      // A later delay for the same command replaces the earlier one.
      options.answer_delays.insert_or_assign(std::move(delay->first), delay->second);
    } else if (args[i].starts_with("--")) {
      return std::unexpected(std::string(kUsage));
    } else {
      folders.push_back(args[i]);
    }
  }
  if (folders.empty() || folders.size() > 2) {
    return std::unexpected(std::string(kUsage));
  }
  options.page_folder = std::string(folders[0]);
  if (folders.size() == 2) {
    options.data_folder = std::string(folders[1]);
  }
  return options;
}

} // namespace corvella::host::testing
