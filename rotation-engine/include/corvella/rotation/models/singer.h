// A performer known to the show, with its pause state. A plain value; the singer store owns the
// singers of a session.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/clock.h"
#include "corvella/support/json_codec.h"
#include "corvella/support/time.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvella::rotation {

// The text shown for a singer whose id is not in the singer store.
inline constexpr std::string_view kUnknownSinger = "Unknown";

struct Singer {
  SingerId id = SingerId::nil();
  std::string stage_name; // shown and matched as exact bytes; may be shared by several singers
  std::optional<std::string> fingerprint; // carried and saved only
  std::optional<std::string> ip;          // carried and saved only
  std::optional<AccountId> account_id;    // needed for group songs outside a band
  bool is_paused = false;
  std::optional<support::UtcTime> pause_expires_at;
  bool has_no_id = false; // true for a ghost singer
  support::UtcTime created_at{};

  // A singer created now: not paused, no fingerprint, address, account or expiry.
  [[nodiscard]] static Singer
  create(SingerId id, std::string stage_name,
         const support::Clock& clock = support::SystemClock::instance());
  // As `create`, but marked as having no id.
  [[nodiscard]] static Singer
  create_ghost(SingerId id, std::string stage_name,
               const support::Clock& clock = support::SystemClock::instance());

  // True only when paused with an expiry time strictly earlier than `now`.
  [[nodiscard]] bool is_pause_expired(support::UtcTime now) const;

  friend bool operator==(const Singer&, const Singer&) = default;
};

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::Singer> {
  using S = corvella::rotation::Singer;
  static constexpr std::string_view name = "Singer";
  static constexpr auto fields = std::make_tuple(
      field("id", &S::id), field("stage_name", &S::stage_name),
      optional_field("fingerprint", &S::fingerprint), optional_field("ip", &S::ip),
      optional_field("account_id", &S::account_id), field("is_paused", &S::is_paused),
      optional_field("pause_expires_at", &S::pause_expires_at), field("has_no_id", &S::has_no_id),
      field("created_at", &S::created_at));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
