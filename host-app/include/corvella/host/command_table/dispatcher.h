// Folder command_table/: how a call by name becomes a host command: this dispatcher, the command
// table (command_table.h) with one rows file per commands/ header in
// src/command_table/<header>_rows.cpp, the row types (command_row.h) and how a call's arguments
// are read (command_args.h). Above commands/.
//
// The command dispatcher: the one place where a call from the web interface becomes a host
// command and the command's result becomes the call's answer.
//
// The shell (or a test adapter) hands over each call: the command name exactly as sent, the
// arguments as JSON text or the fact that the call carried a byte body, and a responder.
// `dispatch` says `NotHostCommand` for a name it does not know (length outside 10 to 29 bytes,
// or no command of that length equal byte for byte); the responder is then dropped unused and
// the shell answers with `command_not_found`. Otherwise it takes the call and the responder is
// called exactly once: before `dispatch` returns for a synchronous command, or later from a
// thread of the asynchronous runtime for an asynchronous one (so the real shell posts answers to
// its main loop). Either way the call begins inside `dispatch` (its arguments read, and what an
// asynchronous command takes as it is asked for, see command_row.h), so calls begin in the order
// they are dispatched.
//
// The shell calls `dispatch` on its main thread, one call at a time. The dispatcher keeps no
// state between calls and takes no lock; it borrows the shared state and must outlive every
// asynchronous task it started (it is installed for the life of the process).
#pragma once

#include "corvella/host/command_table/command_row.h"
#include "corvella/host/command_table/command_table.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/state/shared_state.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {

// The arguments of one call as the page sent them, and the label of the window that made it.
struct CallArgs {
  std::string_view json_text; // ignored when `bytes_body` is set
  bool bytes_body = false;
  std::string_view window_label; // empty when the caller is not known (counts as "main")

  [[nodiscard]] static CallArgs json(std::string_view text) { return {text, false, {}}; }
  [[nodiscard]] static CallArgs bytes() { return {{}, true, {}}; }
  // The same arguments, made by the window `label`.
  [[nodiscard]] CallArgs from_window(std::string_view label) const {
    CallArgs args = *this;
    args.window_label = label;
    return args;
  }
};

// Receives the answer of one call; for asynchronous commands it is called on another thread.
using Responder = std::function<void(Answer)>;

// Runs a task on the shell's asynchronous runtime, in parallel with the main thread.
using AsyncRunner = std::function<void(std::function<void()>)>;

enum class Dispatch { NotHostCommand, Handled };

// The shell's answer to a call whose name is not a host command: "Command {} not found".
[[nodiscard]] std::string command_not_found(std::string_view name);

class Dispatcher {
public:
  static constexpr std::size_t kMinNameLength = 10;
  static constexpr std::size_t kMaxNameLength = 29;

  // REQUIRES: every row's name is unique and 10 to 29 bytes long.
  Dispatcher(SharedState& state, AppHandle app, AsyncRunner run_async,
             CommandTable table = host_command_table());
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  [[nodiscard]] Dispatch dispatch(std::string_view name, CallArgs args, Responder respond) const;

  // Every command name, in table order.
  [[nodiscard]] std::vector<std::string_view> command_names() const;

  [[nodiscard]] const CommandTable& table() const { return table_; }

private:
  [[nodiscard]] const CommandRow* find(std::string_view name) const;

  CallContext context_;
  AsyncRunner run_async_;
  CommandTable table_;
  std::array<std::vector<const CommandRow*>, kMaxNameLength + 1> by_length_;
};

} // namespace corvella::host
