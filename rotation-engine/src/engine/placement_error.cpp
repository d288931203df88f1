/*
 * Turns each placement failure reason into a one-line English message, with one branch per
 * alternative of the reason variant.
 */
#include "corvella/rotation/engine/placement_error.h"

#include <type_traits>

namespace corvella::rotation {

std::string PlacementError::message() const {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::remove_cvref_t<decltype(r)>;
        if constexpr (std::is_same_v<R, SongAlreadyTaken>) {
          // `holder` is formatted with fmt, so its type needs a formatter.
          return fmt::format("song already queued/performed by {}", r.holder);
        } else if constexpr (std::is_same_v<R, InvalidBandGroup>) {
          return "invalid band group: not all singers are in the same band";
        } else if constexpr (std::is_same_v<R, NonAccountSinger>) {
          return "non-account singer cannot participate in group songs";
        } else if constexpr (std::is_same_v<R, InvalidGroupSize>) {
          return fmt::format("group must have 2-4 singers, got {}", r.count);
        } else if constexpr (std::is_same_v<R, SingerNotFound>) {
          return fmt::format("singer not found: {}", r.id);
        } else {
          return fmt::format("request not found: {}", r.id);
        }
      },
      reason);
}

} // namespace corvella::rotation
