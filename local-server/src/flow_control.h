// Flow control of the connections that publish: before a receive task handles its peer's next
// message it waits for room on each channel that message publishes to, so a storm of messages
// stays in the senders' own TCP buffers instead of outrunning the readers (a phone's applause taps
// wait as a count instead, waiting_taps.h).
#pragma once

#include "corvella/relay/server_state.h"
#include "http_types.h"

namespace corvella::relay::detail {

using Room = RoomTicket;

// Waits for room for one message on `channel` (see broadcast_channel.h), in its turn or ahead of
// those in turn, and gives its ticket,
// which the caller keeps until the message is published. Each time the channel's patience passes
// without room, the stall rule judges the readers that hold the channel up (on the hosts'
// channel, which has no patience, the wait lasts until the hosts have read). REQUIRES: runs on
// the calling connection's strand; the channel may be woken from any thread.
asio::awaitable<Room> wait_for_room(BroadcastChannel<SharedText>& channel,
                                    Precedence precedence = Precedence::InTurn);

} // namespace corvella::relay::detail
