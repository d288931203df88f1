// Reader cases of the wire messages: what each direction accepts and what it refuses.
#include "corvella/relay/protocol/host_message.h"
#include "corvella/relay/protocol/server_to_host_message.h"
#include "corvella/relay/protocol/server_to_singer_message.h"
#include "corvella/relay/protocol/singer_message.h"
#include "corvella/support/random.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace corvella::relay {
namespace {

// One row of a reader table: `what` names the case in failure traces, `text` is the frame handed
// to the reader, and `expected` holds the message it must produce, or nullopt when the reader must
// refuse the frame.
template <class M> struct ReadCase {
  std::string what;
  std::string text;
  std::optional<M> expected; // nullopt: refused
};

// Runs every row through `read`, whose result must offer has_value, operator* and
// error().message(). An accepted row must compare equal to `expected`, and a refused row must
// carry an explanation.
template <class M, class Read> void check_reads(const std::vector<ReadCase<M>>& cases, Read read) {
  for (const auto& c : cases) {
    // The trace attaches the row's label and input to every failure raised in this iteration, so a
    // failing row can be found in a long table.
    SCOPED_TRACE(c.what + ": " + c.text);
    auto got = read(c.text);
    if (c.expected) {
      // ASSERT returns from check_reads before the empty result is dereferenced, and it prints the
      // reader's own reason. The rows after a failing one are then not run.
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, *c.expected);
    } else {
      ASSERT_FALSE(got.has_value());
      // A refusal with an empty message fails the row even though the reader did refuse.
      EXPECT_FALSE(got.error().message().empty());
    }
  }
}

// An object with an ignored key holding arrays so that the whole text nests `depth` levels.
std::string nested(int depth) {
  // The outer object already counts as one level, so only depth - 1 bracket pairs are added. For
  // example, nested(3) gives {"type":"pause_self","deep":[[]]}, which is the object plus two
  // arrays, so three levels.
  const int arrays = depth - 1;
  return R"({"type":"pause_self","deep":)" + std::string(arrays, '[') + std::string(arrays, ']') +
         "}";
}

TEST(ProtocolRead, SingerMessageCases) {
  namespace m = singer_message;
  using C = ReadCase<SingerMessage>;
  // A listed field or the type tag given twice is refused, unlike an unknown key. Integer fields
  // refuse null, -0, and any fraction or exponent, even an integral one such as 2.0 or 2e0. The
  // u32 field accepts 0 through 4294967295, and the i64 fields accept exactly INT64_MIN through
  // INT64_MAX.
  const std::vector<C> cases = {
      {"fieldless", R"({"type":"pause_self"})", m::PauseSelf{}},
      {"fieldless with unknown keys", R"({"a":1,"type":"pause_self","b":[null]})", m::PauseSelf{}},
      {"tag last", R"({"query":"q","page":2,"page_size":10,"type":"browse_library"})",
       m::BrowseLibrary{"q", 2, 10}},
      {"tag between", R"({"query":"q","type":"browse_library","page":2,"page_size":10})",
       m::BrowseLibrary{"q", 2, 10}},
      {"escaped key and tag", R"({"\u0074ype":"connect_to_sho\u0077","n\u0061me":"A\u00e9"})",
       m::ConnectToShow{"A\xc3\xa9"}},
      {"unknown key repeated", R"({"type":"leave_band","x":1,"band_id":"b","x":2})",
       m::LeaveBand{"b"}},
      {"u32 max",
       R"({"type":"submit_request","song_id":1,"singer_name":"A","singer_count":4294967295,"singer_names":[]})",
       m::SubmitRequest{1, "A", 4294967295U, {}}},
      {"negative song id",
       R"({"type":"submit_request","song_id":-5,"singer_name":"A","singer_count":1,"singer_names":["A"]})",
       m::SubmitRequest{-5, "A", 1, {"A"}}},
      {"i64 edges",
       R"({"type":"browse_library","query":"","page":-9223372036854775808,"page_size":9223372036854775807})",
       m::BrowseLibrary{"", INT64_MIN, INT64_MAX}},
      {"boolean false", R"({"type":"respond_to_group_invite","request_id":"r","accept":false})",
       m::RespondToGroupInvite{"r", false}},
      {"empty list", R"({"type":"create_band","name":"B","members":[]})", m::CreateBand{"B", {}}},
      {"whitespace around", " \t\r\n{\"type\":\"send_applause\"} \n\t\r", m::SendApplause{}},
      {"array form", R"(["submit_request",7,"Bob",2,["Bob","Cy"]])",
       m::SubmitRequest{7, "Bob", 2, {"Bob", "Cy"}}},
      {"array form fieldless", R"(["pause_self"])", m::PauseSelf{}},
      {"nesting at the limit", nested(127), m::PauseSelf{}},
      {"huge numbers in an ignored key",
       R"({"type":"pause_self","x":1e400,"y":123456789012345678901234567890})", m::PauseSelf{}},

      {"empty text", "", std::nullopt},
      {"whitespace only", " \n\t ", std::nullopt},
      {"not JSON", "{type:pause_self}", std::nullopt},
      {"trailing data", R"({"type":"pause_self"}x)", std::nullopt},
      {"second value", R"({"type":"pause_self"} {})", std::nullopt},
      {"string value", R"("pause_self")", std::nullopt},
      {"number value", "5", std::nullopt},
      {"null value", "null", std::nullopt},
      {"no type", R"({"name":"A"})", std::nullopt},
      {"type twice", R"({"type":"pause_self","type":"pause_self"})", std::nullopt},
      {"numeric type", R"({"type":1})", std::nullopt},
      {"type in wrong case", R"({"type":"Pause_Self"})", std::nullopt},
      {"type with hyphens", R"({"type":"pause-self"})", std::nullopt},
      {"case name instead of wire name", R"({"type":"PauseSelf"})", std::nullopt},
      {"server type", R"({"type":"applause_count","count":1})", std::nullopt},
      {"missing field", R"({"type":"connect_to_show"})", std::nullopt},
      {"listed field twice", R"({"type":"connect_to_show","name":"A","name":"B"})", std::nullopt},
      {"null text", R"({"type":"connect_to_show","name":null})", std::nullopt},
      {"null integer", R"({"type":"browse_library","query":"q","page":null,"page_size":1})",
       std::nullopt},
      {"u32 above max",
       R"({"type":"submit_request","song_id":1,"singer_name":"A","singer_count":4294967296,"singer_names":[]})",
       std::nullopt},
      {"u32 negative",
       R"({"type":"submit_request","song_id":1,"singer_name":"A","singer_count":-1,"singer_names":[]})",
       std::nullopt},
      {"u32 as 2.0",
       R"({"type":"submit_request","song_id":1,"singer_name":"A","singer_count":2.0,"singer_names":[]})",
       std::nullopt},
      {"u32 as 2e0",
       R"({"type":"submit_request","song_id":1,"singer_name":"A","singer_count":2e0,"singer_names":[]})",
       std::nullopt},
      {"i64 above max",
       R"({"type":"submit_request","song_id":9223372036854775808,"singer_name":"A","singer_count":1,"singer_names":[]})",
       std::nullopt},
      {"i64 below min",
       R"({"type":"browse_library","query":"","page":-9223372036854775809,"page_size":1})",
       std::nullopt},
      {"minus zero song id",
       R"({"type":"submit_request","song_id":-0,"singer_name":"A","singer_count":1,"singer_names":[]})",
       std::nullopt},
      {"minus zero page", R"({"type":"browse_library","query":"","page":-0,"page_size":1})",
       std::nullopt},
      {"boolean as string", R"({"type":"respond_to_band_invite","band_id":"b","accept":"true"})",
       std::nullopt},
      {"boolean as number", R"({"type":"respond_to_band_invite","band_id":"b","accept":1})",
       std::nullopt},
      {"number in text list", R"({"type":"create_band","name":"B","members":["A",1]})",
       std::nullopt},
      {"null in text list", R"({"type":"create_band","name":"B","members":[null]})", std::nullopt},
      {"array form one short", R"(["submit_request",7,"Bob",2])", std::nullopt},
      {"array form one more", R"(["submit_request",7,"Bob",2,[],1])", std::nullopt},
      {"array form fieldless with extra", R"(["pause_self",1])", std::nullopt},
      {"empty array", "[]", std::nullopt},
      {"nesting past the limit", nested(128), std::nullopt},
  };
  // The reader function itself serves as the callable, so its return type fixes what check_reads
  // may call on a result.
  check_reads(cases, read_singer_message);
}

// Song views and round views inside a list may each be an object or a positional array, and both
// forms can mix in one list. An unlisted page_size is ignored. Position is unsigned 32-bit, so -1,
// 4294967296 and 0.5 are all refused. A singer-side type does not read as a host message.
TEST(ProtocolRead, HostMessageCases) {
  namespace h = host_message;
  using C = ReadCase<HostMessage>;
  const std::vector<C> cases = {
      {"fieldless with keys", R"({"type":"song_completed","x":{"y":1}})", h::SongCompleted{}},
      {"fieldless array", R"(["song_completed"])", h::SongCompleted{}},
      {"tag last",
       R"({"request_id":"r","songs":[],"total_count":0,"page":-1,"has_more":false,"type":"library_results"})",
       h::LibraryResults{"r", {}, 0, -1, false}},
      {"ignored page_size",
       R"({"type":"library_results","request_id":"r","songs":[],"total_count":3,"page":1,"page_size":9,"has_more":true})",
       h::LibraryResults{"r", {}, 3, 1, true}},
      {"views as objects and arrays",
       R"({"type":"library_results","request_id":"r","songs":[{"title":"T","id":1,"artist":"A"},[2,"B","U"]],"total_count":2,"page":1,"has_more":false})",
       h::LibraryResults{"r", {{1, "A", "T"}, {2, "B", "U"}}, 2, 1, false}},
      {"round view as array",
       R"({"type":"rotation_update","rounds":[[1,["Ann"]]],"current_round":0,"current_position":0,"is_playing":false})",
       h::RotationUpdate{{{1, {"Ann"}}}, 0, 0, false}},
      {"array form", R"(["request_confirmed","Ann",2,0])", h::RequestConfirmed{"Ann", 2, 0}},

      {"array form short", R"(["request_confirmed","Ann",2])", std::nullopt},
      {"fieldless array with extra", R"(["song_completed",1])", std::nullopt},
      {"negative position",
       R"({"type":"request_confirmed","singer_name":"A","round":1,"position":-1})", std::nullopt},
      {"position above u32",
       R"({"type":"request_confirmed","singer_name":"A","round":1,"position":4294967296})",
       std::nullopt},
      {"position with fraction",
       R"({"type":"request_confirmed","singer_name":"A","round":1,"position":0.5})", std::nullopt},
      {"total above i64",
       R"({"type":"library_results","request_id":"r","songs":[],"total_count":9223372036854775808,"page":1,"has_more":false})",
       std::nullopt},
      {"view with type-less short array",
       R"({"type":"library_results","request_id":"r","songs":[[1,"A"]],"total_count":1,"page":1,"has_more":false})",
       std::nullopt},
      {"view field repeated",
       R"({"type":"library_results","request_id":"r","songs":[{"id":1,"id":1,"artist":"A","title":"T"}],"total_count":1,"page":1,"has_more":false})",
       std::nullopt},
      {"view missing field",
       R"({"type":"rotation_update","rounds":[{"round":1}],"current_round":0,"current_position":0,"is_playing":false})",
       std::nullopt},
      {"singer-side type", R"({"type":"pause_self"})", std::nullopt},
      {"bad JSON", R"({"type":"song_completed")", std::nullopt},
  };
  check_reads(cases, read_host_message);
}

// singer_names is required even though an empty list is accepted for it. page must be a JSON
// integer, so the text "1" is refused.
TEST(ProtocolRead, ServerToHostMessageCases) {
  namespace h = server_to_host;
  using C = ReadCase<ServerToHostMessage>;
  const std::vector<C> cases = {
      {"departed", R"({"name":"Ann","type":"singer_departed"})", h::SingerDeparted{"Ann"}},
      {"empty names",
       R"({"type":"new_request","singer_name":"A","song_id":1,"singer_count":1,"singer_names":[]})",
       h::NewRequest{"A", 1, 1, {}}},
      {"no names", R"({"type":"new_request","singer_name":"A","song_id":1,"singer_count":1})",
       std::nullopt},
      {"page as text",
       R"({"type":"browse_library_forwarded","request_id":"r","singer_name":"A","query":"q","page":"1","page_size":1})",
       std::nullopt},
  };
  check_reads(cases, read_server_to_host_message);
}

// The singer-side request_confirmed reads only round and position. A host-shaped frame with
// singer_name therefore still reads, because that key is treated as unknown.
TEST(ProtocolRead, ServerToSingerMessageCases) {
  namespace s = server_to_singer;
  using C = ReadCase<ServerToSingerMessage>;
  const std::vector<C> cases = {
      {"array form", R"(["applause_count",3])", s::ApplauseCount{3}},
      {"host-only field ignored",
       R"({"type":"request_confirmed","singer_name":"A","round":2,"position":0})",
       s::RequestConfirmed{2, 0}},
      {"missing field", R"({"type":"request_confirmed","round":2})", std::nullopt},
  };
  check_reads(cases, read_server_to_singer_message);
}

} // namespace
} // namespace corvella::relay

namespace corvella::relay {
namespace {

// Mutated frames never crash a reader, and whatever a reader accepts writes back to a text that
// reads as the same message.
TEST(ProtocolRead, MutatedFramesAreRefusedOrReadBackTheSame) {
  // Each seed reaches a path that edits can damage: an escape and a negative id, a \n escape in a
  // query, the array form with a boolean, views in both object and array form, and nested round
  // objects.
  const std::vector<std::string> seeds = {
      R"({"type":"submit_request","song_id":-5,"singer_name":"A\u00e9","singer_count":2,"singer_names":["A","B"]})",
      R"({"type":"browse_library","query":"q\n","page":1,"page_size":20})",
      R"(["respond_to_group_invite","r",true])",
      R"({"type":"library_results","request_id":"r","songs":[{"id":1,"artist":"A","title":"T"},[2,"B","U"]],"total_count":2,"page":1,"has_more":false})",
      R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann"]}],"current_round":0,"current_position":0,"is_playing":true})",
  };
  // The alphabet holds structural characters, number characters, the backslash and letters used in
  // escapes and in true, false and null, a raw control byte, and the two bytes of a UTF-8 é. Edits
  // can therefore both break tokens and form new valid ones.
  const std::string alphabet = "{}[]\":,0123456789-+.eE \\utfnlrasy_\x01\xc3\xa9";
  // The seed is a constant, so each run edits the same texts, as far as SeededRandom's sequence
  // depends only on its seed.
  support::SeededRandom random(2024);
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[random.next_u64() % seeds.size()];
    // The value is 1 + (r % 4), so each round applies between 1 and 4 edits.
    const int edits = 1 + static_cast<int>(random.next_u64() % 4);
    // Erasures can empty the text. The loop stops then, because `% text.size()` would otherwise
    // divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      // `at` lies in [0, size), so an insert always lands before an existing character and an
      // erase always removes one.
      const std::size_t at = random.next_u64() % text.size();
      const char c = alphabet[random.next_u64() % alphabet.size()];
      // The remainder by 3 picks one edit: 0 replaces the character at `at`, 1 inserts before it,
      // and 2 deletes it.
      switch (random.next_u64() % 3) {
      case 0:
        text[at] = c;
        break;
      case 1:
        // Iterator arithmetic takes the signed difference type, so the unsigned index is cast
        // first.
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
        break;
      default:
        text.erase(at, 1);
      }
    }
    // The same text is tried against both readers, and each acceptance is counted. The check
    // compares messages rather than texts, so the writer may change the form, such as array form
    // to object form or re-escaped strings, as long as the text reads back to an equal message.
    if (auto m = read_singer_message(text)) {
      ++accepted;
      EXPECT_EQ(read_singer_message(write_singer_message(*m)).value(), *m) << text;
    }
    if (auto m = read_host_message(text)) {
      ++accepted;
      EXPECT_EQ(read_host_message(write_host_message(*m)).value(), *m) << text;
    }
  }
  // Without this check a run where every mutation was refused would pass, even though no round
  // trip was ever compared.
  EXPECT_GT(accepted, 0); // the mutations also reach the accepting paths
}

} // namespace
} // namespace corvella::relay
