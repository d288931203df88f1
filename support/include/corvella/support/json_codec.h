// Declarative JSON forms of the project's types.
//
// `Codec<T>` gives `static void write(Writer&, const T&)` and
// `static std::expected<T, Error> read(const Value&)`. It is defined here for booleans, texts,
// integers (raw number text: no fraction, no exponent, no "-0", exact range), floating point
// (a float refuses numbers beyond its range), pairs (two-element arrays),
// `UtcTime` (RFC 3339), `Uuid`, `std::optional` (null is absent), `std::vector`, and maps with
// keys of `KeyCodec` (objects; on reading a repeated key's later entry wins).
//
// A record is described once by specialising `Record<T>`:
//
//   template <> struct json::Record<Singer> {
//     static constexpr std::string_view name = "Singer";
//     static constexpr auto fields = std::make_tuple(
//         json::field("id", &Singer::id),
//         json::optional_field("fingerprint", &Singer::fingerprint),
//         json::defaulted_field("unresolved_guests", &Request::unresolved_guests));
//     static constexpr bool refuse_repeated_unknown_keys = true;  // optional, default false
//   };
//
// Records are written as objects with keys in field order. They are read from an object (keys
// in any order, unknown keys skipped, a listed key twice refused, a missing required key
// refused, optional fields absent when null or missing, defaulted fields default when missing)
// or from an array of the field values in field order (only defaulted fields may be left off,
// at the end).
//
// An enumeration without data is described by `Enum<E>` (a table of cases and names) and is
// written as its case name; it reads from that string or from {"Case": null}.
//
// A `std::variant` of record types is externally tagged by each alternative's `Record::name`:
// a record without fields is written as the name, one with fields as {"Name": {fields}}.
// For messages tagged by a "type" key (wire form) use `write_tagged` / `read_tagged`.
#pragma once

#include "corvella/support/json_error.h"
#include "corvella/support/json_reader.h"
#include "corvella/support/json_value.h"
#include "corvella/support/json_writer.h"
#include "corvella/support/time.h"
#include "corvella/support/uuid.h"

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace corvella::support::json {

template <class T> struct Codec;

template <class T> struct Record;

template <class E> struct Enum;

// Object keys of maps.
template <class K> struct KeyCodec;

// ---------------------------------------------------------------------------------------------
// Entry points.

template <class T> void write_value(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <class T> [[nodiscard]] std::expected<T, Error> read_value(const Value& v) {
  return Codec<T>::read(v);
}

template <class T> [[nodiscard]] std::string to_json(const T& v, Style style = Style::Compact) {
  Writer w(style);
  write_value(w, v);
  return w.take();
}

template <class T> [[nodiscard]] std::expected<T, Error> from_json(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) {
    return std::unexpected(parsed.error());
  }
  return read_value<T>(*parsed);
}

// ---------------------------------------------------------------------------------------------
// Scalars.

template <> struct Codec<bool> {
  static void write(Writer& w, bool v) { w.write_bool(v); }
  static std::expected<bool, Error> read(const Value& v) {
    if (v.kind() != Value::Kind::Bool) {
      return std::unexpected(errors::invalid_type(v, "a boolean"));
    }
    return v.boolean();
  }
};

template <> struct Codec<std::string> {
  static void write(Writer& w, const std::string& v) { w.write_string(v); }
  static std::expected<std::string, Error> read(const Value& v) {
    if (v.kind() != Value::Kind::String) {
      return std::unexpected(errors::invalid_type(v, "a string"));
    }
    return v.string();
  }
};

namespace detail {

template <class I> constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
  case 1:
    return s ? "i8" : "u8";
  case 2:
    return s ? "i16" : "u16";
  case 4:
    return s ? "i32" : "u32";
  default:
    return s ? "i64" : "u64";
  }
}

} // namespace detail

// Reads an integer of type I from a number written without fraction or exponent; `name` is the
// type's name in the refusal texts ("u32" by default for std::uint32_t, and so on).
template <class I>
std::expected<I, Error> read_integer(const Value& v,
                                     std::string_view name = detail::integer_name<I>()) {
  if (v.kind() != Value::Kind::Number || !v.is_integer_text()) {
    return std::unexpected(errors::invalid_type(v, name));
  }
  const std::string& text = v.number_text();
  I out{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc{} || ptr != text.data() + text.size()) {
    return std::unexpected(errors::invalid_value(v, name));
  }
  return out;
}

template <class I>
requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>) struct Codec<I> {
  static void write(Writer& w, I v) {
    if constexpr (std::is_signed_v<I>) {
      w.write_int(v);
    } else {
      w.write_uint(v);
    }
  }
  static std::expected<I, Error> read(const Value& v) { return read_integer<I>(v); }
};

namespace detail {
std::expected<double, Error> read_double(const Value& v, std::string_view expected);
}

template <> struct Codec<double> {
  static void write(Writer& w, double v) { w.write_double(v); }
  static std::expected<double, Error> read(const Value& v) { return detail::read_double(v, "f64"); }
};

namespace detail {
std::expected<float, Error> read_float(const Value& v, std::string_view expected);
}

// The number's written text rounded once, to the nearest float: every number that rounds to a
// finite float is taken (3.4028235e38 is the largest float; 1e-50 is 0), and one that rounds
// beyond the float range is refused, not made infinite.
template <> struct Codec<float> {
  static void write(Writer& w, float v) { w.write_float(v); }
  static std::expected<float, Error> read(const Value& v) { return detail::read_float(v, "f32"); }
};

template <> struct Codec<UtcTime> {
  static void write(Writer& w, UtcTime t);
  static std::expected<UtcTime, Error> read(const Value& v);
};

template <> struct Codec<Uuid> {
  static void write(Writer& w, const Uuid& id);
  static std::expected<Uuid, Error> read(const Value& v);
};

// ---------------------------------------------------------------------------------------------
// Containers.

template <class T> struct Codec<std::optional<T>> {
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.write_null();
    }
  }
  static std::expected<std::optional<T>, Error> read(const Value& v) {
    if (v.is_null()) {
      return std::optional<T>{};
    }
    auto inner = Codec<T>::read(v);
    if (!inner) {
      return std::unexpected(inner.error());
    }
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T, class A> struct Codec<std::vector<T, A>> {
  static void write(Writer& w, const std::vector<T, A>& v) {
    w.begin_array();
    for (const auto& e : v) {
      Codec<T>::write(w, e);
    }
    w.end_array();
  }
  static std::expected<std::vector<T, A>, Error> read(const Value& v) {
    if (v.kind() != Value::Kind::Array) {
      return std::unexpected(errors::invalid_type(v, "a sequence"));
    }
    std::vector<T, A> out;
    out.reserve(v.array().size());
    for (const Value& e : v.array()) {
      auto item = Codec<T>::read(e);
      if (!item) {
        return std::unexpected(item.error());
      }
      out.push_back(std::move(*item));
    }
    return out;
  }
};

// A pair is an array of exactly its two members, first then second.
template <class A, class B> struct Codec<std::pair<A, B>> {
  static void write(Writer& w, const std::pair<A, B>& v) {
    w.begin_array();
    Codec<A>::write(w, v.first);
    Codec<B>::write(w, v.second);
    w.end_array();
  }
  static std::expected<std::pair<A, B>, Error> read(const Value& v) {
    constexpr std::string_view expectation = "a tuple of size 2";
    if (v.kind() != Value::Kind::Array) {
      return std::unexpected(errors::invalid_type(v, expectation));
    }
    if (v.array().size() != 2) {
      return std::unexpected(errors::invalid_length(v.array().size(), expectation));
    }
    auto first = Codec<A>::read(v.array()[0]);
    if (!first) {
      return std::unexpected(first.error());
    }
    auto second = Codec<B>::read(v.array()[1]);
    if (!second) {
      return std::unexpected(second.error());
    }
    return std::pair<A, B>{std::move(*first), std::move(*second)};
  }
};

template <> struct KeyCodec<std::string> {
  static const std::string& to_key(const std::string& k) { return k; }
  static std::expected<std::string, Error> from_key(const std::string& k) { return k; }
};

template <> struct KeyCodec<Uuid> {
  static std::string to_key(const Uuid& k) { return k.to_string(); }
  static std::expected<Uuid, Error> from_key(const std::string& k);
};

namespace detail {

template <class Map> struct MapCodec {
  using K = typename Map::key_type;
  using V = typename Map::mapped_type;
  static void write(Writer& w, const Map& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
      w.key(KeyCodec<K>::to_key(k));
      Codec<V>::write(w, v);
    }
    w.end_object();
  }
  static std::expected<Map, Error> read(const Value& v) {
    if (v.kind() != Value::Kind::Object) {
      return std::unexpected(errors::invalid_type(v, "a map"));
    }
    Map out;
    for (const Member& m : v.object()) {
      auto key = KeyCodec<K>::from_key(m.key);
      if (!key) {
        return std::unexpected(key.error());
      }
      auto value = Codec<V>::read(m.value);
      if (!value) {
        return std::unexpected(value.error());
      }
      out.insert_or_assign(std::move(*key), std::move(*value)); // later entry wins
    }
    return out;
  }
};

} // namespace detail

template <class K, class V, class H, class E, class A>
struct Codec<std::unordered_map<K, V, H, E, A>>
    : detail::MapCodec<std::unordered_map<K, V, H, E, A>> {};

template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> : detail::MapCodec<std::map<K, V, C, A>> {};

// ---------------------------------------------------------------------------------------------
// Records.

enum class Presence { Required, Optional, Defaulted };

template <class T, class M> struct FieldDesc {
  using Owner = T;
  using Type = M;
  std::string_view name;
  M T::*member;
  Presence presence;
};

template <class T, class M> constexpr FieldDesc<T, M> field(std::string_view name, M T::*member) {
  return {name, member, Presence::Required};
}

// Absent (nullopt) when the key is missing or its value is null.
template <class T, class M>
constexpr FieldDesc<T, std::optional<M>> optional_field(std::string_view name,
                                                        std::optional<M> T::*member) {
  return {name, member, Presence::Optional};
}

// Keeps the member's default when the key is missing.
template <class T, class M>
constexpr FieldDesc<T, M> defaulted_field(std::string_view name, M T::*member) {
  return {name, member, Presence::Defaulted};
}

template <class T>
concept RecordType = requires {
  { Record<T>::name } -> std::convertible_to<std::string_view>;
  Record<T>::fields;
};

namespace detail {

template <class T> constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
}

template <class T> constexpr bool refuses_repeated_unknown_keys() {
  if constexpr (requires { Record<T>::refuse_repeated_unknown_keys; }) {
    return Record<T>::refuse_repeated_unknown_keys;
  } else {
    return false;
  }
}

// Calls f(field_desc) for field number i; returns f's result.
template <class T, class F> std::expected<void, Error> with_field(std::size_t i, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::expected<void, Error> result;
    (void)((i == I ? (result = f(std::get<I>(Record<T>::fields)), true) : false) || ...);
    return result;
  }
  (std::make_index_sequence<field_count<T>()>{});
}

template <class T> constexpr auto field_names() {
  return std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
      Record<T>::fields);
}

template <class T> constexpr auto field_presences() {
  return std::apply(
      [](const auto&... f) { return std::array<Presence, sizeof...(f)>{f.presence...}; },
      Record<T>::fields);
}

template <class T> std::optional<std::size_t> field_index(std::string_view key) {
  constexpr auto names = field_names<T>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) {
      return i;
    }
  }
  return std::nullopt;
}

template <class T> std::string record_expectation() {
  return "struct " + std::string(Record<T>::name) + " with " + std::to_string(field_count<T>()) +
         " elements";
}

template <class T> void write_fields(Writer& w, const T& v) {
  std::apply([&](const auto&... f) { ((w.key(f.name), write_value(w, v.*(f.member))), ...); },
             Record<T>::fields);
}

template <class T> std::expected<void, Error> read_field(T& out, std::size_t i, const Value& v) {
  return with_field<T>(i, [&](const auto& f) -> std::expected<void, Error> {
    using M = typename std::remove_cvref_t<decltype(f)>::Type;
    auto r = Codec<M>::read(v);
    if (!r) {
      return std::unexpected(r.error());
    }
    out.*(f.member) = std::move(*r);
    return {};
  });
}

// Reads a record's fields from object members, skipping members whose key is `skip_key`.
template <class T>
std::expected<T, Error> read_record_members(const std::vector<Member>& members,
                                            std::string_view skip_key = {}) {
  constexpr std::size_t n = field_count<T>();
  T out{};
  std::array<bool, n> seen{};
  std::vector<std::string_view> unknown;
  for (const Member& m : members) {
    if (!skip_key.empty() && m.key == skip_key) {
      continue;
    }
    const auto idx = field_index<T>(m.key);
    if (!idx) {
      if constexpr (refuses_repeated_unknown_keys<T>()) {
        for (std::string_view k : unknown) {
          if (k == m.key) {
            return std::unexpected(errors::duplicate_field(m.key));
          }
        }
        unknown.push_back(m.key);
      }
      continue;
    }
    if (seen[*idx]) {
      return std::unexpected(errors::duplicate_field(m.key));
    }
    seen[*idx] = true;
    if (auto r = read_field(out, *idx, m.value); !r) {
      return std::unexpected(r.error());
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i] && field_presences<T>()[i] == Presence::Required) {
      return std::unexpected(errors::missing_field(field_names<T>()[i]));
    }
  }
  return out;
}

// Reads a record from array elements [first, end): its fields in order.
template <class T>
std::expected<T, Error> read_record_elements(const std::vector<Value>& elements,
                                             std::size_t first = 0) {
  constexpr std::size_t n = field_count<T>();
  std::size_t min = n;
  while (min > 0 && field_presences<T>()[min - 1] == Presence::Defaulted) {
    --min;
  }
  const std::size_t given = elements.size() - first;
  if (given < min || given > n) {
    return std::unexpected(errors::invalid_length(given, record_expectation<T>()));
  }
  T out{};
  for (std::size_t i = 0; i < given; ++i) {
    if (auto r = read_field(out, i, elements[first + i]); !r) {
      return std::unexpected(r.error());
    }
  }
  return out;
}

} // namespace detail

template <RecordType T> struct Codec<T> {
  static void write(Writer& w, const T& v) {
    w.begin_object();
    detail::write_fields(w, v);
    w.end_object();
  }
  static std::expected<T, Error> read(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Object:
      return detail::read_record_members<T>(v.object());
    case Value::Kind::Array:
      return detail::read_record_elements<T>(v.array());
    default:
      return std::unexpected(errors::invalid_type(v, "struct " + std::string(Record<T>::name)));
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Enumerations without data.
//
//   template <> struct json::Enum<RequestStatus> {
//     static constexpr std::string_view name = "RequestStatus";
//     static constexpr std::array cases = {std::pair{RequestStatus::Queued, "Queued"}, ...};
//   };

template <class E>
concept EnumType = std::is_enum_v<E> && requires {
  Enum<E>::cases;
};

namespace detail {

template <class E> std::vector<std::string_view> enum_names() {
  std::vector<std::string_view> names;
  for (const auto& [c, n] : Enum<E>::cases) {
    names.emplace_back(n);
  }
  return names;
}

template <class E> std::expected<E, Error> enum_from_name(std::string_view name) {
  for (const auto& [c, n] : Enum<E>::cases) {
    if (name == n) {
      return c;
    }
  }
  const auto names = enum_names<E>();
  return std::unexpected(errors::unknown_variant(name, names));
}

} // namespace detail

template <EnumType E> std::string_view enum_name(E e) {
  for (const auto& [c, n] : Enum<E>::cases) {
    if (c == e) {
      return n;
    }
  }
  return {};
}

template <EnumType E> struct Codec<E> {
  static void write(Writer& w, E e) { w.write_string(enum_name(e)); }
  static std::expected<E, Error> read(const Value& v) {
    if (v.kind() == Value::Kind::String) {
      return detail::enum_from_name<E>(v.string());
    }
    if (v.kind() == Value::Kind::Object && v.object().size() == 1 &&
        v.object().front().value.is_null()) {
      return detail::enum_from_name<E>(v.object().front().key);
    }
    return std::unexpected(errors::invalid_type(v, "enum " + std::string(Enum<E>::name)));
  }
};

// ---------------------------------------------------------------------------------------------
// Variants of records: externally tagged (session file form) and "type"-tagged (wire form).

namespace detail {

template <class V> struct VariantInfo;

template <class... Ts> struct VariantInfo<std::variant<Ts...>> {
  static constexpr std::array<std::string_view, sizeof...(Ts)> names = {Record<Ts>::name...};

  static std::optional<std::size_t> index_of(std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        return i;
      }
    }
    return std::nullopt;
  }

  // Calls f(std::type_identity<Alt>) for alternative i and returns its result.
  template <class R, class F> static R with_alternative(std::size_t i, F&& f) {
    R result{std::unexpected(Error(std::string()))};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((i == I ? (result = f(std::type_identity<Ts>{}), true) : false) || ...);
    }
    (std::index_sequence_for<Ts...>{});
    return result;
  }

  static Error unknown(std::string_view name) {
    return errors::unknown_variant(name, std::span<const std::string_view>(names));
  }
};

} // namespace detail

template <class... Ts>
requires(RecordType<Ts>&&...) struct Codec<std::variant<Ts...>> {
  using V = std::variant<Ts...>;
  using Info = detail::VariantInfo<V>;

  static void write(Writer& w, const V& v) {
    std::visit(
        [&](const auto& alt) {
          using Alt = std::remove_cvref_t<decltype(alt)>;
          if constexpr (detail::field_count<Alt>() == 0) {
            w.write_string(Record<Alt>::name);
          } else {
            w.begin_object();
            w.key(Record<Alt>::name);
            Codec<Alt>::write(w, alt);
            w.end_object();
          }
        },
        v);
  }

  static std::expected<V, Error> read(const Value& v) {
    if (v.kind() == Value::Kind::String) {
      const auto idx = Info::index_of(v.string());
      if (!idx) {
        return std::unexpected(Info::unknown(v.string()));
      }
      return Info::template with_alternative<std::expected<V, Error>>(
          *idx, [&]<class Alt>(std::type_identity<Alt>) -> std::expected<V, Error> {
            if constexpr (detail::field_count<Alt>() == 0) {
              return V{Alt{}};
            } else {
              return std::unexpected(errors::invalid_type(v, "struct variant"));
            }
          });
    }
    if (v.kind() != Value::Kind::Object || v.object().size() != 1) {
      return std::unexpected(errors::invalid_type(v, "a string or a map with a single key"));
    }
    const Member& m = v.object().front();
    const auto idx = Info::index_of(m.key);
    if (!idx) {
      return std::unexpected(Info::unknown(m.key));
    }
    return Info::template with_alternative<std::expected<V, Error>>(
        *idx, [&]<class Alt>(std::type_identity<Alt>) -> std::expected<V, Error> {
          if constexpr (detail::field_count<Alt>() == 0) {
            if (m.value.is_null()) {
              return V{Alt{}};
            }
            return std::unexpected(errors::invalid_type(m.value, "unit variant"));
          } else {
            auto r = Codec<Alt>::read(m.value);
            if (!r) {
              return std::unexpected(r.error());
            }
            return V{std::move(*r)};
          }
        });
  }
};

// Wire form: one object whose "type" key holds the alternative's `Record::name`, followed by
// the alternative's fields; written with "type" first. Read from an object ("type" anywhere,
// exactly once, a string naming a case; fields as for records) or from an array whose first
// element is the name and whose further elements are exactly the case's fields.
inline constexpr std::string_view kTagKey = "type";

template <class V> void write_tagged(Writer& w, const V& v) {
  std::visit(
      [&](const auto& alt) {
        using Alt = std::remove_cvref_t<decltype(alt)>;
        w.begin_object();
        w.key(kTagKey);
        w.write_string(Record<Alt>::name);
        detail::write_fields(w, alt);
        w.end_object();
      },
      v);
}

template <class V> [[nodiscard]] std::expected<V, Error> read_tagged(const Value& v) {
  using Info = detail::VariantInfo<V>;
  const auto tag_of = [](const Value& t) -> std::expected<std::size_t, Error> {
    if (t.kind() != Value::Kind::String) {
      return std::unexpected(errors::invalid_type(t, "a variant name"));
    }
    const auto idx = Info::index_of(t.string());
    if (!idx) {
      return std::unexpected(Info::unknown(t.string()));
    }
    return *idx;
  };
  std::size_t tag = 0;
  bool from_array = false;
  if (v.kind() == Value::Kind::Object) {
    std::optional<std::size_t> found;
    for (const Member& m : v.object()) {
      if (m.key != kTagKey) {
        continue;
      }
      if (found) {
        return std::unexpected(errors::duplicate_field(kTagKey));
      }
      auto idx = tag_of(m.value);
      if (!idx) {
        return std::unexpected(idx.error());
      }
      found = *idx;
    }
    if (!found) {
      return std::unexpected(errors::missing_field(kTagKey));
    }
    tag = *found;
  } else if (v.kind() == Value::Kind::Array) {
    if (v.array().empty()) {
      return std::unexpected(errors::invalid_length(0, "a variant name and its fields"));
    }
    auto idx = tag_of(v.array().front());
    if (!idx) {
      return std::unexpected(idx.error());
    }
    tag = *idx;
    from_array = true;
  } else {
    return std::unexpected(errors::invalid_type(v, "an object or an array"));
  }
  return Info::template with_alternative<std::expected<V, Error>>(
      tag, [&]<class Alt>(std::type_identity<Alt>) -> std::expected<V, Error> {
        auto r = from_array ? detail::read_record_elements<Alt>(v.array(), 1)
                            : detail::read_record_members<Alt>(v.object(), kTagKey);
        if (!r) {
          return std::unexpected(r.error());
        }
        return V{std::move(*r)};
      });
}

template <class V> [[nodiscard]] std::string to_tagged_json(const V& v) {
  Writer w(Style::Compact);
  write_tagged(w, v);
  return w.take();
}

template <class V> [[nodiscard]] std::expected<V, Error> from_tagged_json(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) {
    return std::unexpected(parsed.error());
  }
  return read_tagged<V>(*parsed);
}

} // namespace corvella::support::json
