// Identifier types of the show. Each wraps one version-4 UUID and nothing else; each is a type of
// its own, so a singer's id cannot be passed where a request's id is expected.
//
// Plain values: copied freely, equal when their 16 bytes are equal, hashed on the same bytes, no
// ordering. A default-constructed id is a fresh random id (never the nil UUID), so containers
// keyed by ids must look up with find/contains, never with operator[]. The records that hold
// ids (singers, requests, slots, views, ...) start from `nil()` instead: their ids are always
// given or read right after, and a default id would spend a random draw on a value overwritten.
#pragma once

#include "corvella/support/json_codec.h"
#include "corvella/support/random.h"
#include "corvella/support/text_error.h"
#include "corvella/support/uuid.h"

#include <cstddef>
#include <expected>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>

namespace corvella::rotation {

// A refused id text. `message()` is the UUID parser's diagnostic, e.g. "invalid length: found 3".
using IdParseError = support::TextError<struct IdParseTag>;

template <class Tag> class Id {
public:
  // A fresh random id from the system generator.
  Id() : uuid_(support::Uuid::new_v4()) {}
  explicit Id(const support::Uuid& uuid) : uuid_(uuid) {}

  // The nil id: the placeholder a record holds until its id is assigned. Never a new id.
  [[nodiscard]] static Id nil() { return Id(support::Uuid()); }

  // A fresh random version-4 id drawn from `random`.
  static Id generate(support::RandomSource& random) { return Id(support::Uuid::new_v4(random)); }

  // Accepts 32 digits, the hyphenated form, the braced form and "urn:uuid:" + hyphenated form,
  // hex digits in either case; version and variant bits are not checked.
  [[nodiscard]] static std::expected<Id, IdParseError> parse(std::string_view text) {
    auto uuid = support::Uuid::parse(text);
    if (!uuid) {
      return std::unexpected(IdParseError(uuid.error().message()));
    }
    return Id(*uuid);
  }

  // The 36-character lower-case hyphenated form; the only form ever written.
  [[nodiscard]] std::string to_string() const { return uuid_.to_string(); }
  [[nodiscard]] const support::Uuid& uuid() const { return uuid_; }

  friend bool operator==(const Id&, const Id&) = default;

private:
  support::Uuid uuid_;
};

struct SingerTag;
struct RequestTag;
struct SongTag;
struct BandTag;
struct GigTag;
struct SessionTag;
struct AccountTag;
struct VersionGroupTag;

using SingerId = Id<SingerTag>;
using RequestId = Id<RequestTag>;
using SongId = Id<SongTag>;
using BandId = Id<BandTag>;
using GigId = Id<GigTag>;
using SessionId = Id<SessionTag>;
using AccountId = Id<AccountTag>;
using VersionGroupId = Id<VersionGroupTag>;

} // namespace corvella::rotation

template <class Tag> struct std::hash<corvella::rotation::Id<Tag>> {
  std::size_t operator()(const corvella::rotation::Id<Tag>& id) const noexcept {
    return std::hash<corvella::support::Uuid>{}(id.uuid());
  }
};

template <class Tag>
struct fmt::formatter<corvella::rotation::Id<Tag>> : fmt::formatter<std::string_view> {
  template <class Ctx> auto format(const corvella::rotation::Id<Tag>& id, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(id.to_string(), ctx);
  }
};

// JSON: the hyphenated text as a value and as an object key; read from any accepted text form.
template <class Tag> struct corvella::support::json::Codec<corvella::rotation::Id<Tag>> {
  using IdT = corvella::rotation::Id<Tag>;
  static void write(Writer& w, const IdT& id) { Codec<Uuid>::write(w, id.uuid()); }
  static std::expected<IdT, Error> read(const Value& v) {
    auto uuid = Codec<Uuid>::read(v);
    if (!uuid) {
      return std::unexpected(std::move(uuid.error()));
    }
    return IdT(*uuid);
  }
};

template <class Tag> struct corvella::support::json::KeyCodec<corvella::rotation::Id<Tag>> {
  using IdT = corvella::rotation::Id<Tag>;
  static std::string to_key(const IdT& id) { return id.to_string(); }
  static std::expected<IdT, Error> from_key(const std::string& k) {
    auto uuid = KeyCodec<Uuid>::from_key(k);
    if (!uuid) {
      return std::unexpected(std::move(uuid.error()));
    }
    return IdT(*uuid);
  }
};
