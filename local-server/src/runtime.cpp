#include "corvella/relay/runtime.h"

#include <algorithm>

namespace corvella::relay {

Runtime::Runtime(std::size_t threads)
    : context_(static_cast<int>(std::max<std::size_t>(threads, 1))),
      work_(boost::asio::make_work_guard(context_)) {
  const std::size_t n = std::max<std::size_t>(threads, 1);
  threads_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    threads_.emplace_back([this] { context_.run(); });
  }
}

Runtime::~Runtime() {
  work_.reset();
  context_.stop();
  for (std::thread& t : threads_) {
    t.join();
  }
  // The io_context's destructor now destroys every pending handler, and with them the
  // suspended connection tasks, without resuming any of them.
}

} // namespace corvella::relay
