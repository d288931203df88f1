// The largest message each WebSocket route of the relay takes: the relay closes a connection
// whose peer sends more, and a host's relay client refuses to send more.
#pragma once

#include <cstddef>

namespace corvella::relay {

// A phone's message on "/singer".
inline constexpr std::size_t kSingerMessageLimit = 64 * 1024;
// A host's message on "/host".
inline constexpr std::size_t kHostMessageLimit = 4 * 1024 * 1024;

} // namespace corvella::relay
