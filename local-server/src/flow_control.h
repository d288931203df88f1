// Flow control of the connections that publish: before a receive task handles its peer's next
// message it waits until each channel that message may publish to has room, so a storm of
// messages stays in the senders' own TCP buffers instead of outrunning the readers.
#pragma once

#include "corvella/relay/server_state.h"
#include "http_types.h"

#include <chrono>

namespace corvella::relay::detail {

// Returns once `channel` has room (see broadcast_channel.h). A reader that has read nothing for
// `patience` while the channel is full is left behind and no longer waited for. Runs on the
// calling connection's strand; the channel may be woken from any thread.
asio::awaitable<void> wait_for_room(BroadcastChannel<SharedText>& channel,
                                    std::chrono::milliseconds patience);

} // namespace corvella::relay::detail
