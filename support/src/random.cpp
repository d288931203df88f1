/*
 * Provides random bytes from two sources. SystemRandom reads the kernel generator through
 * getrandom. SeededRandom derives a repeatable stream from its state, mixing one 64-bit word per
 * eight output bytes. next_u64 works on top of either source's fill.
 */
#include "corvella/support/random.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace corvella::support {

std::uint64_t RandomSource::next_u64() {
  std::uint64_t v = 0;
  std::byte bytes[sizeof v];
  fill(bytes);
  // memcpy takes the bytes in host order without reinterpreting the array's storage.
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

void SystemRandom::fill(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked for, or be interrupted, so the loop continues
    // until the span is full.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::abort(); // the kernel's generator is not available: nothing sensible to go on with
    }
    done += static_cast<std::size_t>(n);
  }
}

SystemRandom& SystemRandom::instance() {
  static SystemRandom random;
  return random;
}

void SeededRandom::fill(std::span<std::byte> out) {
  for (std::size_t i = 0; i < out.size(); i += 8) {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // When the length is not a multiple of 8, the last word is cut short and its remaining bytes
    // are dropped.
    const std::size_t n = out.size() - i < 8 ? out.size() - i : 8;
    std::memcpy(out.data() + i, &z, n);
  }
}

} // namespace corvella::support
