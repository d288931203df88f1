// Flow control of the connections that publish: before a receive task handles its peer's next
// message it waits for room on each channel that message publishes to, so a storm of messages
// stays in the senders' own TCP buffers instead of outrunning the readers (a phone's applause taps
// wait as a count instead, waiting_taps.h).
#pragma once

#include "corvella/relay/protocol/singer_message.h"
#include "corvella/relay/server_state.h"
#include "http_types.h"

#include <string>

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

// Handles `message` of the phone connection named `name` (handle_singer_message) once each
// channel it publishes to (audience_of) has room for it. Room on the singers' channel, the one
// many slow readers share, is always taken before room on the hosts', so no room on the hosts'
// channel is held while phones are waited for. REQUIRES: as `wait_for_room`.
asio::awaitable<void> handle_when_room(ServerState& state, const std::string& name,
                                       SingerMessage message);

} // namespace corvella::relay::detail
