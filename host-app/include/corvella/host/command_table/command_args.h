// How one call's JSON arguments become a command's parameters.
//
// Each parameter is read under its camel-case key from the arguments object and converted by
// its kind (`arg::Text`, `arg::U32`, ...). A missing key, a value of the wrong JSON kind (null
// included), an integer out of range, a number with a fraction or exponent where an integer is
// due, or a call that carried a byte body, refuses the argument with
// "invalid args `{key}` for command `{command}`: {inner}". Members that no parameter names are
// never read; when a key is repeated, its last member counts. An optional kind
// (`arg::OptionalText`, ...) reads a missing key, or a byte body, as nothing, so that callers of
// the command's form without it are answered as before; a value it has is read as its kind's.
#pragma once

#include "corvella/support/json_codec.h"
#include "corvella/support/json_value.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::host {

// Each kind names its C++ type, its name in the command table (`name`) and its reader.
namespace arg {

using support::json::Error;
using support::json::Value;

// A kind read by the JSON layer's own reader for T.
template <class T, const char* Name> struct Read {
  using type = T;
  static constexpr std::string_view name = Name;
  static std::expected<type, Error> read(const Value& v) {
    return support::json::read_value<type>(v);
  }
};

// An integer kind; `Name` is also the type's name in the refusal texts.
template <class I, const char* Name> struct Integer {
  using type = I;
  static constexpr std::string_view name = Name;
  static std::expected<type, Error> read(const Value& v) {
    return support::json::read_integer<I>(v, Name);
  }
};

inline constexpr char kText[] = "text";
inline constexpr char kBool[] = "boolean";
inline constexpr char kI64[] = "i64";
inline constexpr char kU32[] = "u32";
inline constexpr char kU16[] = "u16";
inline constexpr char kUsize[] = "usize";
inline constexpr char kF32[] = "f32";
inline constexpr char kF64[] = "f64";
inline constexpr char kTextList[] = "list of text";
inline constexpr char kPairList[] = "list of pairs";

using Text = Read<std::string, kText>;
using Bool = Read<bool, kBool>;
using I64 = Integer<std::int64_t, kI64>;
using U32 = Integer<std::uint32_t, kU32>;
using U16 = Integer<std::uint16_t, kU16>;
using Usize = Integer<std::uint64_t, kUsize>; // indexes
using F32 = Read<float, kF32>;                // nearest float; beyond its range is refused
using F64 = Read<double, kF64>;
using TextList = Read<std::vector<std::string>, kTextList>;
using PairList = Read<std::vector<std::pair<std::string, std::int64_t>>, kPairList>; // [text, i64]

// A kind whose key may be left out; `Name` is its name in the command table.
template <class Kind, const char* Name> struct Optional {
  using type = std::optional<typename Kind::type>;
  using inner = Kind;
  static constexpr std::string_view name = Name;
};

template <class Kind> inline constexpr bool is_optional = false;
template <class Kind, const char* Name>
inline constexpr bool is_optional<Optional<Kind, Name>> = true;

inline constexpr char kOptionalText[] = "optional text";
inline constexpr char kOptionalBool[] = "optional boolean";

using OptionalText = Optional<Text, kOptionalText>;
using OptionalBool = Optional<Bool, kOptionalBool>;

} // namespace arg

// The arguments of one call of one command. Borrows the command name and the parsed value for
// its own lifetime.
class ArgSource {
public:
  // `args` is the parsed arguments value (an object, or anything else, which has no members);
  // `bytes_body` tells that the call carried raw bytes instead of JSON.
  ArgSource(std::string_view command, const support::json::Value& args, bool bytes_body)
      : command_(command), args_(args), bytes_body_(bytes_body) {}

  // The parameter under `key`, converted by `Kind`, or the call's refusal text.
  template <class Kind>
  [[nodiscard]] std::expected<typename Kind::type, std::string> get(std::string_view key) const {
    if constexpr (arg::is_optional<Kind>) {
      if (bytes_body_ || member(key) == nullptr) {
        return typename Kind::type{};
      }
      auto value = get<typename Kind::inner>(key);
      if (!value) {
        return std::unexpected(std::move(value.error()));
      }
      return typename Kind::type(std::move(*value));
    } else {
      auto value = find(key);
      if (!value) {
        return std::unexpected(std::move(value.error()));
      }
      auto converted = Kind::read(**value);
      if (!converted) {
        return std::unexpected(refusal(key, converted.error().message()));
      }
      return std::move(*converted);
    }
  }

private:
  // The member under `key`, or the refusal for a byte body or a missing key.
  [[nodiscard]] std::expected<const support::json::Value*, std::string>
  find(std::string_view key) const;
  // The member under `key` (the last one when repeated), or null without one.
  [[nodiscard]] const support::json::Value* member(std::string_view key) const;
  [[nodiscard]] std::string refusal(std::string_view key, std::string_view inner) const;

  std::string_view command_;
  const support::json::Value& args_;
  bool bytes_body_;
};

} // namespace corvella::host
