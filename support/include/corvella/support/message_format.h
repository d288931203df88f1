// The one text formatter for the project's errors: a value with a `message()` method, or an
// enumeration with a free `message(e)` beside it, formats as that text. The string format specs
// apply ("{:>20}"). Include this header where an error type is declared, so "{}" works wherever
// the type is known.
#pragma once

#include <concepts>
#include <fmt/format.h>
#include <string_view>
#include <type_traits>

namespace corvella::support {

template <class E>
concept HasMessageMethod = requires(const E& e) {
  { e.message() } -> std::convertible_to<std::string_view>;
};

// Found by argument-dependent lookup in the enumeration's namespace.
template <class E>
concept HasMessageFunction = std::is_enum_v<E> && requires(E e) {
  { message(e) } -> std::convertible_to<std::string_view>;
};

template <class E>
concept HasMessage = HasMessageMethod<E> || HasMessageFunction<E>;

// The error's text, from whichever of the two it has.
template <HasMessage E> decltype(auto) message_text(const E& e) {
  if constexpr (HasMessageMethod<E>) {
    return e.message();
  } else {
    return message(e);
  }
}

} // namespace corvella::support

template <class E>
requires corvella::support::HasMessage<E>
struct fmt::formatter<E> : fmt::formatter<std::string_view> {
  template <class Ctx> auto format(const E& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(corvella::support::message_text(e), ctx);
  }
};
