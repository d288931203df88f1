// Hands work to the GTK main loop from any thread without waiting for it.
#pragma once

#include <functional>

namespace corvella::host {

// Runs `work` on the default main context: at once when the calling thread owns that context
// (the GTK main thread inside the loop), otherwise queued for the loop's next iteration.
void post_to_main_loop(std::function<void()> work);

} // namespace corvella::host
