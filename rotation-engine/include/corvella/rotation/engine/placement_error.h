// Why a solo, group or modified placement was refused: a closed set of reasons, each with one
// fixed text. A plain value.
#pragma once

#include "corvella/rotation/models/ids.h"

#include <cstddef>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <variant>

namespace corvella::rotation {

// Why a placement was refused. Each case has one fixed text, produced by `message()`.
struct PlacementError {
  struct SongAlreadyTaken {
    std::string holder;
    friend bool operator==(const SongAlreadyTaken&, const SongAlreadyTaken&) = default;
  };
  struct InvalidBandGroup {
    friend bool operator==(const InvalidBandGroup&, const InvalidBandGroup&) = default;
  };
  struct NonAccountSinger {
    friend bool operator==(const NonAccountSinger&, const NonAccountSinger&) = default;
  };
  struct InvalidGroupSize {
    std::size_t count = 0;
    friend bool operator==(const InvalidGroupSize&, const InvalidGroupSize&) = default;
  };
  struct SingerNotFound {
    SingerId id;
    friend bool operator==(const SingerNotFound&, const SingerNotFound&) = default;
  };
  struct RequestNotFound {
    RequestId id;
    friend bool operator==(const RequestNotFound&, const RequestNotFound&) = default;
  };
  using Reason = std::variant<SongAlreadyTaken, InvalidBandGroup, NonAccountSinger,
                              InvalidGroupSize, SingerNotFound, RequestNotFound>;

  Reason reason;

  [[nodiscard]] std::string message() const;
  friend bool operator==(const PlacementError&, const PlacementError&) = default;
};

} // namespace corvella::rotation

template <>
struct fmt::formatter<corvella::rotation::PlacementError> : fmt::formatter<std::string_view> {
  template <class Ctx> auto format(const corvella::rotation::PlacementError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
