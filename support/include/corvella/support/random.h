// Random sources: the operating system's generator and a seeded one for tests.
// `SystemRandom` is thread-safe; `SeededRandom` is not (give each thread its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvella::support {

class RandomSource {
public:
  virtual ~RandomSource() = default;
  // Fills `out` with random bytes.
  virtual void fill(std::span<std::byte> out) = 0;
  std::uint64_t next_u64();
};

// Bytes from getrandom(2).
class SystemRandom final : public RandomSource {
public:
  void fill(std::span<std::byte> out) override;
  // One shared instance for callers that need a source and were given none.
  static SystemRandom& instance();
};

// A reproducible stream (SplitMix64) for tests.
class SeededRandom final : public RandomSource {
public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  void fill(std::span<std::byte> out) override;

private:
  std::uint64_t state_;
};

} // namespace corvella::support
