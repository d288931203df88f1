/*
 * Tests the embedded page server and the window icon. Files under the app origin are answered with
 * their type and the content security policy, and anything else gets a 404 that still carries a
 * policy. The policy text is checked one directive at a time.
 */
#include "corvella/host/shell/asset_response.h"

#include "fixture_assets.h"

#include "corvella/host/shell/shell_config.h"

#include <gtest/gtest.h>

namespace corvella::host {
namespace {

// Reads the body bytes as characters so they can be searched or compared as text.
std::string text(const std::vector<std::byte>& body) {
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

TEST(AssetResponse, ServesTheEmbeddedFileWithItsTypeAndThePolicy) {
  const AssetTable& table = fixture_page_assets();
  // The query and the fragment play no part in the lookup, so all three URIs find index.html.
  for (const char* uri : {"corvella://app/index.html", "corvella://app/index.html?x=1",
                          "corvella://app/index.html#top"}) {
    const AssetResponse response = respond_to_asset_request(table, uri);
    EXPECT_EQ(response.status, 200) << uri;
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_NE(text(response.body).find("<div id=\"app\">"), std::string::npos);
    // The policy carries the script hash stored in the table.
    EXPECT_EQ(response.content_security_policy, content_security_policy(table.script_csp_hash));
  }
  const AssetResponse script =
      respond_to_asset_request(table, "corvella://app/assets/index-fixture.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript");
}

TEST(AssetResponse, UnknownPathsAndOtherOriginsAre404WithThePolicy) {
  const AssetTable& table = fixture_page_assets();
  for (const char* uri :
       {"corvella://app/missing.html", "corvella://app/", "corvella://app", "corvella://apps/index.html",
        "corvella://other/index.html", "https://app/index.html", "file:///index.html", ""}) {
    const AssetResponse response = respond_to_asset_request(table, uri);
    EXPECT_EQ(response.status, 404) << uri;
    EXPECT_EQ(text(response.body), "Not found");
    EXPECT_FALSE(response.content_security_policy.empty());
  }
}

TEST(AssetResponse, PolicyAllowsOnlyTheOwnOriginAndDataImages) {
  const std::string policy = content_security_policy("'sha256-abc='");
  for (const char* directive :
       {"default-src 'none'", "script-src 'self' 'sha256-abc='", "style-src 'self';",
        "img-src 'self' data:;", "connect-src 'self';", "object-src 'none'", "frame-src 'none'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  }
  // No directive may loosen the policy with an unsafe- keyword.
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
  // With an empty hash, script-src is 'self' alone.
  EXPECT_NE(content_security_policy("").find("script-src 'self';"), std::string::npos);
}

TEST(ShellConfig, DefaultIconIsASolidAccentSquare) {
  const IconPixels icon = default_window_icon();
  // 1024 bytes at four per pixel, as the loop steps, is 256 pixels: a 16 by 16 square.
  ASSERT_EQ(icon.size(), 1024u);
  for (std::size_t i = 0; i < icon.size(); i += 4) {
    ASSERT_EQ(icon[i], 0xE9);
    ASSERT_EQ(icon[i + 1], 0x45);
    ASSERT_EQ(icon[i + 2], 0x60);
    ASSERT_EQ(icon[i + 3], 0xFF);
  }
}

} // namespace
} // namespace corvella::host
