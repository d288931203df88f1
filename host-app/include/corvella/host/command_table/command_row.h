// One row of the command table: a command's name, whether it runs inside the dispatcher's call
// or as a task of the shell's asynchronous runtime, and how its arguments are read, the command
// run and its result written. Rows are built with `sync_command` / `async_command`, and wrapped in
// `announcing` when their success changes the rotation or the singers:
//
//   sync_command<arg::Text, arg::U32>("move_singer", {"requestId", "toRound"},
//       [](Ctx c, std::string id, std::uint32_t round) {
//         return commands::move_singer(*c.state.session, c.state.local_server, id, round);
//       });
//
// The arguments are obtained in the order given and the first that fails refuses the call
// before the command runs. The command returns its result, or std::expected<result, text>; the
// result is written as JSON (records in field order, `void` and an absent optional as null),
// an error text goes back unchanged.
//
// Every call begins on the dispatching thread, in the order the calls arrive: its arguments are
// read there. An asynchronous command may also take something there, before its task runs: with
// `async_command(name, keys, start, command)`, `start(c, args...)` runs as the call is
// dispatched and answers std::expected<S, text>; an error answers the call at once, otherwise
// `command(c, S)` runs on the runtime (a library job takes its place in line so).
#pragma once

#include "corvella/host/command_table/command_args.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/state/shared_state.h"
#include "corvella/support/json_codec.h"

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvella::host {

// A call's answer: the result as JSON text, or the error text (the shell sends it to the page
// as a JSON string).
using Answer = std::expected<std::string, std::string>;

// What every command can reach: the shared state, the application handle, and the label of the
// calling window (empty when not known).
struct CallContext {
  SharedState& state;
  AppHandle app;
  std::string window_label;
};

// How a row's command takes the context: `[](Ctx c, ...)`.
using Ctx = const CallContext&;

enum class CommandMode {
  Sync,  // runs on the calling thread, answered before `dispatch` returns
  Async, // runs as a task on the shell's asynchronous runtime, answered when it ends
};

// One JSON argument: its key and its type's name in the command table ("text", "u32", ...).
struct ArgSpec {
  std::string_view key;
  std::string_view type;
  friend bool operator==(const ArgSpec&, const ArgSpec&) = default;
};

// What makes a call's answer once the call has begun: run at once for a synchronous command, as a
// task of the runtime for an asynchronous one.
using CallWork = std::function<Answer()>;

struct CommandRow {
  std::string_view name;
  CommandMode mode = CommandMode::Sync;
  std::vector<ArgSpec> args; // in parameter order
  // Begins a call on the dispatching thread (see above); the arguments are not read again.
  std::function<CallWork(const CallContext&, const ArgSource&)> begin;
  bool announces = false; // each success is announced to every window as "rotation-changed"
};

using CommandTable = std::vector<CommandRow>;

namespace detail {

template <class T> struct IsExpected : std::false_type {};
template <class T, class E> struct IsExpected<std::expected<T, E>> : std::true_type {};

template <class R> Answer to_answer(R&& result) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (IsExpected<Plain>::value) {
    if (!result) {
      return std::unexpected(std::move(result.error()));
    }
    if constexpr (std::is_void_v<typename Plain::value_type>) {
      return std::string("null");
    } else {
      return support::json::to_json(*result);
    }
  } else {
    return support::json::to_json(result);
  }
}

// Reads the arguments in order; the first refusal wins.
template <class... Kinds, std::size_t... I>
std::expected<std::tuple<typename Kinds::type...>, std::string>
read_args([[maybe_unused]] const ArgSource& source,
          [[maybe_unused]] const std::array<std::string_view, sizeof...(Kinds)>& keys,
          std::index_sequence<I...>) {
  std::tuple<typename Kinds::type...> values;
  std::optional<std::string> refusal;
  [[maybe_unused]] const auto read_one = [&]<std::size_t N>() {
    if (refusal) {
      return;
    }
    using Kind = std::tuple_element_t<N, std::tuple<Kinds...>>;
    auto value = source.get<Kind>(keys[N]);
    if (value) {
      std::get<N>(values) = std::move(*value);
    } else {
      refusal = std::move(value.error());
    }
  };
  (read_one.template operator()<I>(), ...);
  if (refusal) {
    return std::unexpected(std::move(*refusal));
  }
  return values;
}

// A call refused before its command runs.
inline CallWork refusal(std::string text) {
  return [text = std::move(text)] { return Answer(std::unexpected(text)); };
}

// The row whose calls read their arguments and then hand them, as a tuple, to `begin_with`,
// which answers the call's work.
template <class... Kinds, class Begin>
CommandRow make_row(std::string_view name, CommandMode mode,
                    std::array<std::string_view, sizeof...(Kinds)> keys, Begin begin_with) {
  auto begin = [keys, begin_with = std::move(begin_with)](const CallContext& context,
                                                          const ArgSource& source) -> CallWork {
    auto args = read_args<Kinds...>(source, keys, std::index_sequence_for<Kinds...>{});
    if (!args) {
      return refusal(std::move(args.error()));
    }
    return begin_with(context, std::move(*args));
  };
  std::vector<ArgSpec> args;
  [[maybe_unused]] std::size_t i = 0;
  ((args.push_back(ArgSpec{keys[i], Kinds::name}), ++i), ...);
  return CommandRow{name, mode, std::move(args), std::move(begin)};
}

// Work that runs `command` with the call's context and arguments. The context's borrowed state
// outlives every call; the arguments are kept by the work.
template <class F, class Args> CallWork run_with(const F& command, CallContext context, Args args) {
  return [command, context = std::move(context), args = std::move(args)]() mutable -> Answer {
    return std::apply(
        [&](auto&... values) { return to_answer(command(context, std::move(values)...)); }, args);
  };
}

} // namespace detail

template <class... Kinds, class F>
[[nodiscard]] CommandRow sync_command(std::string_view name,
                                      std::array<std::string_view, sizeof...(Kinds)> keys,
                                      F command) {
  return detail::make_row<Kinds...>(
      name, CommandMode::Sync, keys,
      [command = std::move(command)](const CallContext& c, auto args) -> CallWork {
        return detail::run_with(command, c, std::move(args));
      });
}

template <class... Kinds, class F>
[[nodiscard]] CommandRow async_command(std::string_view name,
                                       std::array<std::string_view, sizeof...(Kinds)> keys,
                                       F command) {
  return detail::make_row<Kinds...>(
      name, CommandMode::Async, keys,
      [command = std::move(command)](const CallContext& c, auto args) -> CallWork {
        return detail::run_with(command, c, std::move(args));
      });
}

// An asynchronous command that takes something as it is dispatched (see the top of this file):
// `start(c, args...)` on the dispatching thread, then `command(c, taken)` on the runtime. What is
// taken may be move-only.
template <class... Kinds, class Start, class F>
[[nodiscard]] CommandRow async_command(std::string_view name,
                                       std::array<std::string_view, sizeof...(Kinds)> keys,
                                       Start start, F command) {
  return detail::make_row<Kinds...>(
      name, CommandMode::Async, keys,
      [start = std::move(start), command = std::move(command)](const CallContext& c,
                                                               auto args) -> CallWork {
        auto taken = std::apply([&](auto&... values) { return start(c, values...); }, args);
        if (!taken) {
          return detail::refusal(std::move(taken.error()));
        }
        // Shared, so that the work stays copyable whatever was taken.
        auto kept = std::make_shared<typename decltype(taken)::value_type>(std::move(*taken));
        return detail::run_with(
            [command](const CallContext& context, const auto& held) {
              return command(context, std::move(*held));
            },
            c, std::make_tuple(std::move(kept)));
      });
}

// The same row, whose every success is announced to every window as "rotation-changed", so
// that each fetches the rotation and the singers again: for a command that changes them.
[[nodiscard]] CommandRow announcing(CommandRow row);

} // namespace corvella::host
