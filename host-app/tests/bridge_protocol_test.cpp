/*
 * Checks the text the bridge hands to the web page: reply envelopes, event delivery calls and the
 * user script. The reply value is pasted in as raw JSON. Error texts, event names and the window
 * label are written as escaped JSON strings.
 */
#include "corvella/host/shell/bridge_protocol.h"

#include <gtest/gtest.h>

namespace corvella::host {
namespace {

TEST(BridgeProtocol, RepliesCarryTheValueOrTheEscapedErrorText) {
  EXPECT_EQ(bridge_reply_value(R"({"a":[1,null]})"), R"({"ok":true,"value":{"a":[1,null]}})");
  EXPECT_EQ(bridge_reply_value("null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(bridge_reply_error("invalid args `index` for command `x`: \"q\"\n"),
            R"({"ok":false,"error":"invalid args `index` for command `x`: \"q\"\n"})");
}

TEST(BridgeProtocol, EventScriptNamesTheSubscriptionsAndQuotesTheEventName) {
  const std::uint64_t ids[] = {3, 7};
  EXPECT_EQ(event_delivery_script(ids, "scan-progress", R"({"current":1})"),
            R"(window.__corvellaDeliver([3,7], "scan-progress", {"current":1});)");
  // An empty id list gives "[]". In the event name only the quote is escaped, and "</script>" is
  // kept as it is.
  EXPECT_EQ(event_delivery_script({}, "a\"b</script>", "null"),
            R"(window.__corvellaDeliver([], "a\"b</script>", null);)");
}

TEST(BridgeProtocol, UserScriptSetsTheWindowLabelAsAString) {
  const std::string script = bridge_user_script("lyr\"ics");
  EXPECT_NE(script.find(R"(const label = "lyr\"ics";)"), std::string::npos);
  EXPECT_NE(script.find("messageHandlers.corvella"), std::string::npos);
}

} // namespace
} // namespace corvella::host
