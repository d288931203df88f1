/*
 * Adapts the dispatcher to the shell's handler, tagging JSON arguments with the calling window's
 * label.
 */
#include "corvella/host/shell/dispatch_handler.h"

#include <utility>

namespace corvella::host {

CommandHandler dispatch_handler(const Dispatcher& dispatcher) {
  // The dispatcher is captured by reference, so it must outlive the handler.
  return [&dispatcher](std::string_view name, std::string_view args, std::string_view window_label,
                       CommandCompletion done) {
    const CallArgs call = CallArgs::json(args).from_window(window_label);
    return dispatcher.dispatch(name, call, std::move(done)) == Dispatch::Handled;
  };
}

} // namespace corvella::host
