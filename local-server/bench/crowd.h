// A crowd against the relay and against the plain broadcast floor, each on a server of its own:
// N phones leaving at once (the host must stay connected and hear every leave), and a burst of
// announcements to a few reading phones while K phones sleep with their sockets open (the readers
// must not be held up).
#pragma once

#include <cstddef>

namespace corvella::relay::bench {

struct LeaveFigures {
  int phones = 0;
  long leaves = 0;      // leave messages the host received
  double drain_ms = -1; // sockets dropped to the last leave at the host; -1: not all came
  bool host_connected = false;
};

struct SleeperFigures {
  int sleepers = 0;
  int readers = 0;
  int announcements = 0;
  long delivered = 0, expected = 0; // announcements at the readers
  double p99_ms = -1;               // host send to a reader's receipt
  double total_ms = -1;             // first send to the last receipt; -1: not all came
  double longest_pause_ms = -1;     // the longest time between two receipts at any reader
};

// `relay` false: the floor.
LeaveFigures run_leave(bool relay, int phones, std::size_t server_threads,
                       std::size_t client_threads);
SleeperFigures run_sleepers(bool relay, int sleepers, std::size_t server_threads,
                            std::size_t client_threads);

} // namespace corvella::relay::bench
