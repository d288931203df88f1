/*
 * Gives command rows their named arguments out of a call's JSON object. It refuses a call whose
 * body was bytes or that lacks a key. find is the checked lookup and member the raw one, and both
 * refusals pass through refusal, so every message names the key and the command.
 */
#include "corvella/host/command_table/command_args.h"

#include <fmt/format.h>

namespace corvella::host {

std::expected<const support::json::Value*, std::string>
ArgSource::find(std::string_view key) const {
  // A bytes body has no JSON members, so any keyed argument fails here before a lookup is tried.
  if (bytes_body_) {
    return std::unexpected(refusal(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                         "payload",
                         command_, key)));
  }
  const support::json::Value* found = member(key);
  if (found == nullptr) {
    return std::unexpected(
        refusal(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  return found;
}

const support::json::Value* ArgSource::member(std::string_view key) const {
  const support::json::Value* found = nullptr;
  // Arguments that are not an object, such as the null made from an unparsed body, have no
  // members, so every key is reported missing.
  if (args_.kind() == support::json::Value::Kind::Object) {
    // The scan is linear; for {"a":1,"a":2}, member("a") yields the 2.
    for (const auto& m : args_.object()) {
      if (m.key == key) {
        found = &m.value; // a repeated key: the last one counts
      }
    }
  }
  return found;
}

std::string ArgSource::refusal(std::string_view key, std::string_view inner) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, inner);
}

} // namespace corvella::host
