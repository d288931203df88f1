/*
 * Routes a named call to its command row. The constructor indexes rows by name length, and
 * dispatch finds the row, builds the call context and argument source, and then either answers at
 * once or hands the work to the async runner. A name that is not in the table returns
 * NotHostCommand, and the responder is not called.
 */
#include "corvella/host/command_table/dispatcher.h"

#include "corvella/support/json_reader.h"

#include <cassert>
#include <fmt/format.h>
#include <memory>
#include <utility>

namespace corvella::host {

namespace {

// The arguments value of a call: the parsed JSON, or null (no members) for a byte body or for a
// text that is not JSON.
support::json::Value parse_args(const CallArgs& args) {
  // A bytes body skips parsing; ArgSource still sees bytes_body and refuses keyed lookups with its
  // own message.
  if (args.bytes_body) {
    return {};
  }
  auto parsed = support::json::parse(args.json_text);
  // Malformed JSON is not an error at this point: it becomes null, and each required key then
  // reports missing.
  return parsed ? std::move(*parsed) : support::json::Value{};
}

} // namespace

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

Dispatcher::Dispatcher(SharedState& state, AppHandle app, AsyncRunner run_async, CommandTable table)
    : context_{state, app, {}}, run_async_(std::move(run_async)), table_(std::move(table)) {
  // by_length_ is indexed by name size, so a lookup compares only names of equal length; for
  // example, "get_singers" (11 chars) is compared only with other 11-char names.
  for (const CommandRow& row : table_) {
    assert(row.name.size() >= kMinNameLength && row.name.size() <= kMaxNameLength);
    // find runs before this row is added, so a duplicate is caught against earlier rows; both
    // asserts vanish under NDEBUG.
    assert(find(row.name) == nullptr);
    by_length_[row.name.size()].push_back(&row);
  }
}

const CommandRow* Dispatcher::find(std::string_view name) const {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) {
    return nullptr;
  }
  for (const CommandRow* row : by_length_[name.size()]) {
    if (row->name == name) {
      return row;
    }
  }
  return nullptr;
}

Dispatch Dispatcher::dispatch(std::string_view name, CallArgs args, Responder respond) const {
  const CommandRow* row = find(name);
  if (row == nullptr) {
    return Dispatch::NotHostCommand;
  }
  // The window label is copied into a string, so the work can still read it after the call's
  // arguments are gone.
  const CallContext context{context_.state, context_.app, std::string(args.window_label)};
  const support::json::Value value = parse_args(args);
  CallWork work = row->begin(context, ArgSource(row->name, value, args.bytes_body));
  if (row->mode == CommandMode::Sync) {
    respond(work());
    return Dispatch::Handled;
  }
  // work and respond are moved into the task; dispatch returns Handled before the answer is sent.
  run_async_([work = std::move(work), respond = std::move(respond)] { respond(work()); });
  return Dispatch::Handled;
}

std::vector<std::string_view> Dispatcher::command_names() const {
  std::vector<std::string_view> names;
  names.reserve(table_.size());
  for (const CommandRow& row : table_) {
    names.push_back(row.name);
  }
  return names;
}

} // namespace corvella::host
