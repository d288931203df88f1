// Wire readers and writers of the four message types. All of them share the support layer's
// "type"-tagged form, so each function is one instantiation of it.
#include "corvella/relay/protocol/host_message.h"
#include "corvella/relay/protocol/server_to_host_message.h"
#include "corvella/relay/protocol/server_to_singer_message.h"
#include "corvella/relay/protocol/singer_message.h"

namespace corvella::relay {

namespace json = support::json;

std::expected<SingerMessage, json::Error> read_singer_message(std::string_view text) {
  return json::from_tagged_json<SingerMessage>(text);
}
std::string write_singer_message(const SingerMessage& message) {
  return json::to_tagged_json(message);
}

std::expected<ServerToSingerMessage, json::Error>
read_server_to_singer_message(std::string_view text) {
  return json::from_tagged_json<ServerToSingerMessage>(text);
}
std::string write_server_to_singer_message(const ServerToSingerMessage& message) {
  return json::to_tagged_json(message);
}

std::expected<HostMessage, json::Error> read_host_message(std::string_view text) {
  return json::from_tagged_json<HostMessage>(text);
}
std::string write_host_message(const HostMessage& message) {
  return json::to_tagged_json(message);
}

std::expected<ServerToHostMessage, json::Error> read_server_to_host_message(std::string_view text) {
  return json::from_tagged_json<ServerToHostMessage>(text);
}
std::string write_server_to_host_message(const ServerToHostMessage& message) {
  return json::to_tagged_json(message);
}

} // namespace corvella::relay
