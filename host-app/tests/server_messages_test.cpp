// What the host's relay client does with the relay's messages, through a scripted relay peer:
// singers' actions become events, unreadable frames are skipped, and library browses are
// answered from the catalog with clamped paging, a reply too large for the relay refused. Every
// wait is bounded.
#include "corvella/host/relay_client/server_messages.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/schema.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/relay/protocol/message_limits.h"
#include "relay_client_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::host::testing {
namespace {

using ServerMessagesTest = RelayClientFixture;

// After connecting, each frame sent adds exactly one recorded event, named after the message type.
// Its payload is the frame's fields other than the type, written with keys in sorted order. A
// field holding a single value is reduced to that value, and a message without fields gives null.
// Negative song ids and escaped non-ASCII names pass through unchanged.
TEST_F(ServerMessagesTest, EachSingerMessageBecomesItsEvent) {
  struct Case {
    const char* frame;
    RecordedEvent event;
  };
  const Case cases[] = {
      {R"({"type":"new_request","singer_name":"Ann","song_id":42,"singer_count":2,"singer_names":["Ann","Bob"]})",
       {"singer-request",
        R"({"singer_count":2,"singer_name":"Ann","singer_names":["Ann","Bob"],"song_id":42})"}},
      {R"({"type":"new_request","singer_names":[],"singer_count":1,"song_id":-7,"singer_name":"Zoë \"Z\""})",
       {"singer-request",
        R"({"singer_count":1,"singer_name":"Zoë \"Z\"","singer_names":[],"song_id":-7})"}},
      {R"({"type":"request_cancelled","request_id":"r-1"})", {"singer-cancelled", R"("r-1")"}},
      {R"({"type":"singer_connected","name":"Ann"})", {"singer-connected", R"("Ann")"}},
      {R"({"type":"singer_disconnected","name":"Ann"})", {"singer-disconnected", R"("Ann")"}},
      {R"({"type":"singer_paused","name":"Bob"})", {"singer-paused", R"("Bob")"}},
      {R"({"type":"singer_unpaused","name":"Bob"})", {"singer-unpaused", R"("Bob")"}},
      {R"({"type":"applause_received"})", {"applause-received", "null"}},
      {R"({"type":"singer_departed","name":"Cy"})", {"singer-departed", R"("Cy")"}},
  };
  connect_and_wait();
  // The count starts at 1 because connecting records its own event first.
  std::size_t expected_count = 1; // "host-connected"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    ASSERT_TRUE(peer_.send(c.frame));
    // wait_events waits for this many events in total, so each pass checks the newest one.
    const auto events = wait_events(++expected_count);
    ASSERT_EQ(events.size(), expected_count);
    EXPECT_EQ(events.back(), c.event);
  }
}

TEST_F(ServerMessagesTest, UnreadableFramesAreSkippedAndTheConnectionGoesOn) {
  connect_and_wait();
  // These are, in order, non-JSON text, an unknown type, a known type without its name field, and
  // JSON that is not an object.
  for (const char* frame :
       {"not json", R"({"type":"no_such_message"})", R"({"type":"singer_connected"})", "[]"}) {
    ASSERT_TRUE(peer_.send(frame));
  }
  // A binary frame is ignored even though its content would be a valid message.
  ASSERT_TRUE(peer_.send_binary(R"({"type":"singer_connected","name":"Binary"})"));
  ASSERT_TRUE(peer_.send(R"({"type":"singer_connected","name":"Ann"})"));
  const auto events = wait_events(2);
  // Exactly two events, the connection event and Ann's, show that none of the five frames before
  // produced anything.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], (RecordedEvent{"singer-connected", R"("Ann")"}));
  EXPECT_TRUE(client_.is_connected());
}

// Builds a browse request with an empty query. Braces are doubled because fmt::format treats
// single braces as fields.
std::string browse_frame(std::string_view request_id, std::int64_t page, std::int64_t page_size) {
  return fmt::format(R"({{"type":"browse_library_forwarded","request_id":"{}","singer_name":"Ann",)"
                     R"("query":"","page":{},"page_size":{}}})",
                     request_id, page, page_size);
}

// Three songs, by Abba, Blondie and Cher, each called `title`.
void add_songs(const std::filesystem::path& db_path, const std::string& title = "Hit") {
  // If an ASSERT inside this void helper fails, it returns from the helper only. The calling test
  // then carries on with whatever catalog exists.
  auto db = open_catalog_connection(db_path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(catalog::init_database(*db));
  std::vector<catalog::SongEntry> entries;
  for (const char* artist : {"Abba", "Blondie", "Cher"}) {
    catalog::SongEntry entry;
    entry.artist = artist;
    entry.title = title;
    // The filename always says "Hit", whatever the title. Only the title field changes with the
    // argument.
    entry.filename = fmt::format("{} - Hit.mp3", artist);
    entry.filepath = entry.filename;
    entry.format = "mp3g";
    entries.push_back(entry);
  }
  ASSERT_TRUE(catalog::insert_songs_batch(*db, entries));
}

// Paging from phones is clamped where the host reads it: page at least 1, page size 1 to 100.
TEST_F(ServerMessagesTest, BrowseIsAnsweredFromTheCatalogWithClampedPaging) {
  add_songs(db_path_);
  const std::string abba = R"({"id":1,"artist":"Abba","title":"Hit"})";
  const std::string blondie = R"({"id":2,"artist":"Blondie","title":"Hit"})";
  const std::string cher = R"({"id":3,"artist":"Cher","title":"Hit"})";
  struct Case {
    std::int64_t page;
    std::int64_t page_size;
    std::string songs;
    std::int64_t reply_page;
    bool has_more;
  };
  // Each case traces through the clamps. Page 0 with size 0, and page -4 with size -1, both become
  // page 1 with size 1, giving only Abba with more to come. A size of 1000 becomes 100, which
  // covers all three songs. Page 5 with size 2 lies past the end, so it gives no songs but still
  // echoes page 5. The total count is 3 in every case.
  const Case cases[] = {
      {1, 2, abba + "," + blondie, 1, true},
      {2, 2, cher, 2, false},
      {0, 0, abba, 1, true},
      {-4, -1, abba, 1, true},
      {1, 1000, abba + "," + blondie + "," + cher, 1, false},
      {5, 2, "", 5, false},
  };
  connect_and_wait();
  int id = 0;
  for (const Case& c : cases) {
    const std::string request_id = fmt::format("r{}", ++id);
    SCOPED_TRACE(request_id);
    ASSERT_TRUE(peer_.send(browse_frame(request_id, c.page, c.page_size)));
    // Each reply echoes the request id, so a reply can only match its own browse.
    EXPECT_EQ(peer_.next_message(),
              fmt::format(R"({{"type":"library_results","request_id":"{}","songs":[{}],)"
                          R"("total_count":3,"page":{},"has_more":{}}})",
                          request_id, c.songs, c.reply_page, c.has_more));
  }
}

// A reply larger than the relay takes is refused as every such message is, with a line on standard
// error; the connection goes on and the next browse is answered.
TEST_F(ServerMessagesTest, BrowseReplyTooLargeForTheRelayIsRefusedTheNextAnswered) {
  // Each title is longer than a third of the limit, so three titles alone exceed it, while a reply
  // with one song stays under it.
  const std::string title(relay::kHostMessageLimit / 3 + 1, 'x');
  add_songs(db_path_, title);
  const auto reply = [&](std::string_view request_id, std::string_view songs, bool has_more) {
    return fmt::format(R"({{"type":"library_results","request_id":"{}","songs":[{}],)"
                       R"("total_count":3,"page":1,"has_more":{}}})",
                       request_id, songs, has_more);
  };
  const auto song = [&](int id, std::string_view artist) {
    return fmt::format(R"({{"id":{},"artist":"{}","title":"{}"}})", id, artist, title);
  };
  const std::string too_large =
      reply("r1", song(1, "Abba") + "," + song(2, "Blondie") + "," + song(3, "Cher"), false);
  // Proves that the full reply really is over the limit before the test relies on its being
  // dropped.
  ASSERT_GT(too_large.size(), relay::kHostMessageLimit);
  connect_and_wait();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(peer_.send(browse_frame("r1", 1, 3)));
  // r1 asks for all three songs and r2 for only one. If the first message that comes back answers
  // r2, then r1 was dropped without any reply.
  ASSERT_TRUE(peer_.send(browse_frame("r2", 1, 1)));
  const auto answered = peer_.next_message();
  // Capture started before the browse frames were sent, so the line the client writes when it
  // drops r1 is included.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // Compared whole, without printing megabytes when they differ.
  EXPECT_TRUE(answered == reply("r2", song(1, "Abba"), true))
      << (answered ? answered->substr(0, 80) : "nothing");
  EXPECT_EQ(errors, fmt::format("Host client dropped a library_results message of {} bytes: the "
                                "relay takes at most {} bytes\n",
                                too_large.size(), relay::kHostMessageLimit));
  EXPECT_TRUE(client_.is_connected());
}

TEST_F(ServerMessagesTest, BrowseOfACatalogThatCannotOpenGetsAnEmptyReply) {
  // The folder does not exist, so opening the catalog fails rather than creating a file.
  db_path_ = temp_.path() / "missing-folder" / "catalog.db";
  connect_and_wait();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(peer_.send(browse_frame("r9", 3, 20)));
  const auto reply = peer_.next_message();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // The reply still echoes the request id and page 3, with no songs and a total of 0.
  EXPECT_EQ(reply, R"({"type":"library_results","request_id":"r9","songs":[],"total_count":0,)"
                   R"("page":3,"has_more":false})");
  EXPECT_EQ(errors, "Host client failed to open catalog DB: unable to open database file\n");
  // A failed open leaves no folder behind.
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "missing-folder"));
}

TEST_F(ServerMessagesTest, BrowseOfAMissingCatalogCreatesAnEmptyOne) {
  connect_and_wait();
  ASSERT_TRUE(peer_.send(browse_frame("r1", 1, 10)));
  EXPECT_EQ(peer_.next_message(),
            R"({"type":"library_results","request_id":"r1","songs":[],"total_count":0,)"
            R"("page":1,"has_more":false})");
  // The default catalog path lies in an existing folder, so the first browse creates an empty
  // catalog file there.
  EXPECT_TRUE(std::filesystem::exists(db_path_));
}

} // namespace
} // namespace corvella::host::testing
