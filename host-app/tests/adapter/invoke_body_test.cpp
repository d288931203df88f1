/*
 * Table tests for read_invoke_body. Well-formed bodies must give back the command, the window and
 * the exact args text, whatever the key order. Bodies that are not a call must fail with the
 * shared error prefix.
 */
#include "invoke_body.h"

#include <gtest/gtest.h>

namespace corvella::host::testing {
namespace {

TEST(InvokeBody, KeepsTheArgumentsAsThePageWroteThem) {
  struct Case {
    std::string_view body;
    std::string command;
    std::string args;
    std::string window;
  };
  // Each case pairs raw body text with the expected command, args text and window; a body without
  // args expects "{}", and one without a window expects the empty string.
  const Case cases[] = {
      {R"({"command":"add_singer","args":{"name":"Ann"},"window":"main"})", "add_singer",
       R"({"name":"Ann"})", "main"},
      // Numbers keep their text, so the command table reads exactly what was sent.
      {R"({"window":"lyrics","args":{"volume":0.50,"n":1e3,"list":[1,-0,true,null]},"command":"x"})",
       "x", R"({"volume":0.50,"n":1e3,"list":[1,-0,true,null]})", "lyrics"},
      {R"( {"command":"get_singers"} )", "get_singers", "{}", ""},
      {R"({"command":"c","args":{"t":"a\"b\\ é \u0001","o":{}}})", "c",
       R"({"t":"a\"b\\ é \u0001","o":{}})", ""},
      // Arguments that are no object go through too: the dispatcher finds no members in them.
      {R"({"command":"c","args":[1.50,"x",{}]})", "c", R"([1.50,"x",{}])", ""},
      {R"({"command":"c","args":"{}"})", "c", R"("{}")", ""},
      {R"({"command":"c","args":null})", "c", "null", ""},
      {R"({"command":"c","args":-7})", "c", "-7", ""},
  };
  for (const Case& c : cases) {
    const auto body = read_invoke_body(c.body);
    // ASSERT ends the case before an empty result is dereferenced, and its message shows the
    // parser's own error.
    ASSERT_TRUE(body.has_value()) << c.body << ": " << body.error();
    EXPECT_EQ(body->command, c.command);
    EXPECT_EQ(body->args_json, c.args);
    EXPECT_EQ(body->window, c.window);
  }
}

TEST(InvokeBody, RefusesBodiesThatAreNotACall) {
  // Covers empty text, text that is not JSON, a top level that is not an object, a body with no
  // command, and a command or window of the wrong type.
  const std::string_view bodies[] = {
      "",
      "not json",
      R"(["add_singer"])",
      R"({"args":{}})",
      R"({"command":7})",
      R"({"command":"c","window":1})",
  };
  for (const std::string_view text : bodies) {
    const auto body = read_invoke_body(text);
    ASSERT_FALSE(body.has_value()) << text;
    EXPECT_TRUE(body.error().starts_with("invalid invoke body: ")) << body.error();
  }
}

} // namespace
} // namespace corvella::host::testing
