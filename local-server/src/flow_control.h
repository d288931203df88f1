// Flow control of the connections that publish: before a receive task handles its peer's next
// message it waits for room on each channel that message publishes to, so a storm of messages
// stays in the senders' own TCP buffers instead of outrunning the readers.
#pragma once

#include "corvella/relay/server_state.h"
#include "http_types.h"

#include <chrono>

namespace corvella::relay::detail {

using Room = RoomTicket<SharedText>;

// Waits for room for one message on `channel` (see broadcast_channel.h) and gives its ticket,
// which the caller keeps until the message is published. Each time `patience` passes without
// room, the readers that are holding the channel up and have read nothing for half of it are
// left behind, all together (on a channel that leaves stalled readers behind; on the hosts'
// channel the wait lasts until the hosts have read). A wake that comes much later than due (a
// runtime too busy to let anyone read) judges nobody. REQUIRES: runs on the calling connection's
// strand; the channel may be woken from any thread.
asio::awaitable<Room> wait_for_room(BroadcastChannel<SharedText>& channel,
                                    std::chrono::milliseconds patience);

} // namespace corvella::relay::detail
