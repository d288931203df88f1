/*
 * Reads the POST /invoke body with the support JSON reader, keeping only command, args and window.
 * The args value is written back to text by walking the parsed tree, so each number keeps the
 * exact text it was parsed from and nothing is reformatted. Keys other than those three are
 * skipped. Every error carries the "invalid invoke body: " prefix.
 */
#include "invoke_body.h"

#include "corvella/host/shell/bridge_protocol.h"
#include "corvella/support/json_reader.h"

namespace corvella::host::testing {
namespace {

using support::json::Value;

// Declared ahead because write_members and write_value call each other for nested values.
void write_value(const Value& value, std::string& out);

void write_members(const Value& object, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& member : object.object()) {
    // The separator goes before every member except the first, so two members come out as
    // {"a":1,"b":2} with no stray comma.
    out += first ? "" : ",";
    first = false;
    // Keys are quoted again by json_text, so a key that needed escapes is written in its JSON
    // spelling.
    out += json_text(member.key);
    out += ':';
    write_value(member.value, out);
  }
  out += '}';
}

void write_value(const Value& value, std::string& out) {
  switch (value.kind()) {
  case Value::Kind::Null:
    out += "null";
    return;
  case Value::Kind::Bool:
    out += value.boolean() ? "true" : "false";
    return;
  case Value::Kind::Number:
    // number_text is the number as the page spelled it, so 0.50 stays 0.50 and 1e3 stays 1e3
    // instead of being turned into a double and printed.
    out += value.number_text();
    return;
  case Value::Kind::String:
    out += json_text(value.string());
    return;
  case Value::Kind::Array: {
    out += '[';
    bool first = true;
    for (const Value& element : value.array()) {
      out += first ? "" : ",";
      first = false;
      write_value(element, out);
    }
    out += ']';
    return;
  }
  case Value::Kind::Object:
    write_members(value, out);
    return;
  }
}

std::unexpected<std::string> refused(std::string_view why) {
  return std::unexpected("invalid invoke body: " + std::string(why));
}

} // namespace

std::expected<InvokeBody, std::string> read_invoke_body(std::string_view text) {
  const auto parsed = support::json::parse(text);
  if (!parsed) {
    return refused(parsed.error().message());
  }
  if (parsed->kind() != Value::Kind::Object) {
    return refused("not an object");
  }
  InvokeBody body;
  bool has_command = false;
  for (const auto& [key, value] : parsed->object()) {
    if (key == "command" && value.kind() == Value::Kind::String) {
      body.command = value.string();
      has_command = true;
    } else if (key == "args") {
      // Any value goes through as the page sent it: one that is no object has no members, and
      // the dispatcher refuses or ignores it as the command's arguments say.
      body.args_json.clear();
      // The clear comes first, so a repeated "args" key leaves only its last value rather than the
      // default "{}" with a second value appended.
      write_value(value, body.args_json);
    } else if (key == "window" && value.kind() == Value::Kind::String) {
      body.window = value.string();
    } else if (key == "command" || key == "window") {
      // Reached only when command or window holds something other than a string, such as
      // {"command":7}; other unknown keys fall through and are ignored.
      return refused("\"" + key + "\" has the wrong type");
    }
  }
  // A body with no command, such as {"args":{}}, is refused even if the rest is well formed.
  if (!has_command) {
    return refused("no \"command\"");
  }
  return body;
}

} // namespace corvella::host::testing
