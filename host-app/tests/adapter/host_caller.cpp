/*
 * Turns the shell's callback-style command handler into a blocking call: the answer callback
 * fulfils a shared promise, and the caller then waits on that promise's future.
 */
#include "host_caller.h"

#include "corvella/host/shell/dispatch_handler.h"

#include <future>
#include <memory>

namespace corvella::host::testing {

HostCaller::HostCaller(const Dispatcher& dispatcher) : handler_(dispatch_handler(dispatcher)) {}

CommandAnswer HostCaller::call(const InvokeBody& body) {
  // Shared, so the promise stays alive for as long as the callback holds it, even when an
  // asynchronous command answers later from a task's thread.
  auto answer = std::make_shared<std::promise<CommandAnswer>>();
  std::future<CommandAnswer> future = answer->get_future();
  bool handled = false;
  {
    // Only the handler call takes a turn, and the wait at the end runs after the lock is released,
    // so a slow asynchronous command does not hold up other callers.
    std::lock_guard lock(turn_);
    handled = handler_(body.command, body.args_json, body.window,
                       [answer](CommandAnswer a) { answer->set_value(std::move(a)); });
  }
  if (!handled) {
    return std::unexpected(command_not_found(body.command));
  }
  return future.get();
}

} // namespace corvella::host::testing
