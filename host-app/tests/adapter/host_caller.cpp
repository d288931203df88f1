#include "host_caller.h"

#include <future>
#include <memory>

namespace corvella::host::testing {

Answer HostCaller::call(const InvokeBody& body) {
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  Dispatch dispatched = Dispatch::NotHostCommand;
  {
    std::lock_guard lock(turn_);
    dispatched = dispatcher_.dispatch(
        body.command, CallArgs::json(body.args_json).from_window(body.window),
        [answer](Answer a) { answer->set_value(std::move(a)); });
  }
  if (dispatched == Dispatch::NotHostCommand) {
    return std::unexpected(command_not_found(body.command));
  }
  return future.get();
}

} // namespace corvella::host::testing
