// Unpaced bursts against the relay: every phone tapping all its applause at once, one phone
// flooding thousands of frames, and pairs of small announcements 20 ms apart. Each run starts a
// relay of its own with a host and `phones` named phones.
#pragma once

#include <cstddef>

namespace corvella::relay::bench {

struct BurstFigures {
  int phones = 0;
  // every phone taps `storm_taps` times at once
  int storm_taps = 0;
  long storm_host = 0, storm_host_expected = 0; // the host's "applause_received"
  int storm_full = 0;                           // phones that reached the full count
  long storm_went_back = 0;                     // counts not above the one before
  long storm_frames = 0, storm_taps_seen = 0;   // "applause_count" frames; taps x phones
  double storm_drain_ms = -1;                   // first tap to the full count everywhere
  // one phone sends `flood_frames` taps at once
  int flood_frames = 0;
  long flood_host = 0, flood_host_expected = 0;
  int flood_full = 0;
  long flood_frames_seen = 0, flood_taps_seen = 0;
  double flood_drain_ms = -1;
  int cut = 0; // connections the relay closed, host included
  // second of two announcements 20 ms apart: host send to the first / last phone's receipt
  double second_first_p50_ms = -1, second_first_max_ms = -1;
  double second_last_p50_ms = -1, second_last_max_ms = -1;
};

BurstFigures run_bursts(int phones, std::size_t server_threads, std::size_t client_threads);

class Verdict;

// Prints the figures with their goals; each goal is checked in `verdict`.
void print(const BurstFigures& f, Verdict& verdict);

} // namespace corvella::relay::bench
