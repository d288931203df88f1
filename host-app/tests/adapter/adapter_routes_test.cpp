// Page calls through the adapter's routes as the browser tests make them: an HTTP request to
// POST /invoke in, the HTTP answer out, with the program's command handler and dispatcher over
// a host's shared state in between (no audio thread: these commands do not play).
#include "adapter_routes.h"

#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/state/shared_state.h"
#include "corvella/support/testing/temp_dir.h"
#include "fakes/fake_window_facility.h"

#include <boost/asio/buffer.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>

namespace corvella::host::testing {
namespace {

constexpr std::string_view kToken = "0123456789abcdef";

// The whole HTTP message that `generator` writes.
std::string serialized(http::message_generator generator) {
  std::string out;
  boost::beast::error_code ec;
  while (!generator.is_done()) {
    const auto buffers = generator.prepare(ec);
    if (ec) {
      ADD_FAILURE() << ec.message();
      break;
    }
    for (const auto& buffer : buffers) {
      out.append(static_cast<const char*>(buffer.data()), buffer.size());
    }
    generator.consume(boost::asio::buffer_size(buffers));
  }
  return out;
}

class AdapterRoutesTest : public ::testing::Test {
protected:
  AdapterRoutesTest()
      : queue_(make_audio_queue()),
        state_(SharedStateInit{.cmd_tx = queue_.first,
                               .db_path = temp_.path() / kCatalogFileName,
                               .library_path = std::nullopt,
                               .playlist = {},
                               .session = nullptr}),
        dispatcher_(state_, AppHandle(events_, windows_),
                    [](std::function<void()> task) { task(); }),
        caller_(dispatcher_),
        routes_(caller_, events_,
                RouteConfig{.page_folder = temp_.path(), .token = std::string(kToken)}) {}

  // The reply of POST /invoke with `body`, which must come back with HTTP 200.
  std::string invoke(std::string_view body) {
    HttpRequest request(http::verb::post, "/invoke", 11);
    request.set(http::field::authorization, "Bearer " + std::string(kToken));
    request.set(http::field::content_type, "application/json");
    request.body() = std::string(body);
    request.prepare_payload();
    const std::string message = serialized(routes_.handle(request));
    EXPECT_TRUE(message.starts_with("HTTP/1.1 200 OK\r\n")) << message;
    const auto at = message.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : message.substr(at + 4);
  }

  support::testing::TempDir temp_;
  std::pair<AudioCmdSender, AudioCmdReceiver> queue_;
  SharedState state_;
  EventLog events_;
  FakeWindowFacility windows_;
  Dispatcher dispatcher_;
  HostCaller caller_;
  AdapterRoutes routes_;
};

TEST_F(AdapterRoutesTest, ArgumentsThatAreNoObjectReachTheDispatcherAsNoMembers) {
  ASSERT_EQ(invoke(R"({"command":"add_singer","args":{"name":"Ann"}})").substr(0, 11),
            R"({"ok":true,)");
  const std::string singers = invoke(R"({"command":"get_singers","args":{}})");
  ASSERT_TRUE(singers.starts_with(R"({"ok":true,"value":[{)")) << singers;
  const auto missing_key = [](std::string_view key, std::string_view command) {
    return fmt::format(R"({{"ok":false,"error":"invalid args `{0}` for command `{1}`: )"
                       R"(command {1} missing required key {0}"}})",
                       key, command);
  };
  const std::pair<std::string_view, std::string> cases[] = {
      // A command without arguments reads nothing, whatever it is sent.
      {R"({"command":"get_singers","args":["Ann",1]})", singers},
      {R"({"command":"get_singers","args":"Ann"})", singers},
      {R"({"command":"get_singers","args":null})", singers},
      {R"({"command":"get_singers","args":7})", singers},
      // A command with arguments finds no key in a value that is no object.
      {R"({"command":"add_singer","args":["Ben"]})", missing_key("name", "add_singer")},
      {R"({"command":"remove_break_track","args":[0]})",
       missing_key("index", "remove_break_track")},
      {R"({"command":"move_singer","args":"x"})", missing_key("requestId", "move_singer")},
  };
  for (const auto& [body, reply] : cases) {
    EXPECT_EQ(invoke(body), reply) << body;
  }
  EXPECT_EQ(invoke(R"({"command":"get_singers"})"), singers) << "no singer was added meanwhile";
}

} // namespace
} // namespace corvella::host::testing
