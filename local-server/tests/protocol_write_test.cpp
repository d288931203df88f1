// Writer bytes of every case of the four message types, and the read-back of each.
#include "corvella/relay/protocol/host_message.h"
#include "corvella/relay/protocol/server_to_host_message.h"
#include "corvella/relay/protocol/server_to_singer_message.h"
#include "corvella/relay/protocol/singer_message.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::relay {
namespace {

// One writer row: the message, and the exact bytes the writer must emit for it. The same bytes
// must also read back to an equal message.
template <class M> struct WriteCase {
  M message;
  std::string bytes;
};

// A text needing every kind of escape, with non-ASCII and a solidus left as they are.
const std::string kTricky = "q\"b\\n\nt\tb\bf\fr\r\x01\x1f\x7f/ \xc3\xa9\xe2\x99\xaa";
const std::string kTrickyJson = R"("q\"b\\n\nt\tb\bf\fr\r\u0001\u001f)"
                                "\x7f"
                                R"(/ )"
                                "\xc3\xa9\xe2\x99\xaa\"";

// Comparing bytes exactly pins the type key first, the fields in a fixed order, and the compact
// form with no whitespace. Reading the same bytes back then proves the writer and the reader
// agree.
template <class M, class Write, class Read>
void check_cases(const std::vector<WriteCase<M>>& cases, Write write, Read read) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // EXPECT rather than ASSERT, so a writer byte mismatch still lets the read-back of the
    // expected bytes run.
    EXPECT_EQ(write(c.message), c.bytes);
    auto back = read(c.bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, c.message);
  }
}

// Covers every ServerToSinger case, with edge values including a u32 max round, an i64 max total,
// a negative id and page, an empty request id, empty lists, and names with commas or plus signs
// that stay plain text.
TEST(ProtocolWrite, ServerToSingerEveryCase) {
  namespace s = server_to_singer;
  const std::vector<WriteCase<ServerToSingerMessage>> cases = {
      {s::RotationUpdate{{{1, {"Ann", "Bob, Cy"}}, {2, {}}}, 0, 3, false},
       R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann","Bob, Cy"]},)"
       R"({"round":2,"singers":[]}],"current_round":0,"current_position":3,"is_playing":false})"},
      {s::RotationUpdate{{}, 4294967295U, 0, true},
       R"({"type":"rotation_update","rounds":[],"current_round":4294967295,)"
       R"("current_position":0,"is_playing":true})"},
      {s::RequestConfirmed{2, 0}, R"({"type":"request_confirmed","round":2,"position":0})"},
      {s::RequestRejected{kTricky}, R"({"type":"request_rejected","reason":)" + kTrickyJson + "}"},
      {s::SongUnavailable{"Hey"}, R"({"type":"song_unavailable","song_title":"Hey"})"},
      {s::LibraryResults{"", {{-5, "A", "T"}}, 9223372036854775807LL, -1, true},
       R"({"type":"library_results","request_id":"","songs":[{"id":-5,"artist":"A","title":"T"}],)"
       R"("total_count":9223372036854775807,"page":-1,"has_more":true})"},
      {s::SongPlaying{"Ann + Bob", "Song", 3},
       R"({"type":"song_playing","singer_name":"Ann + Bob","song_title":"Song","round":3})"},
      {s::SongCompleted{}, R"({"type":"song_completed"})"},
      {s::ShowConnected{"Friday"}, R"({"type":"show_connected","show_name":"Friday"})"},
      {s::PauseConfirmed{60}, R"({"type":"pause_confirmed","auto_removal_minutes":60})"},
      {s::PauseExpiring{5}, R"({"type":"pause_expiring","minutes_left":5})"},
      {s::RemovedFromQueue{"gone"}, R"({"type":"removed_from_queue","reason":"gone"})"},
      {s::ApplauseCount{7}, R"({"type":"applause_count","count":7})"},
      {s::GroupInvite{"r1", "S", "Ann"},
       R"({"type":"group_invite","request_id":"r1","song_title":"S","requestor_name":"Ann"})"},
      {s::GroupProceedingWithoutYou{"S"},
       R"({"type":"group_proceeding_without_you","song_title":"S"})"},
      {s::BandInvite{"b1", "The Bs", "Ann"},
       R"({"type":"band_invite","band_id":"b1","band_name":"The Bs","creator_name":"Ann"})"},
      {s::DuetSuggestions{{}}, R"({"type":"duet_suggestions","suggestions":[]})"},
  };
  check_cases(cases, write_server_to_singer_message, read_server_to_singer_message);
}

// INT64_MIN is written as -9223372036854775807LL - 1 because the literal 9223372036854775808 does
// not fit in long long before negation. It must still print as -9223372036854775808.
TEST(ProtocolWrite, ServerToHostEveryCase) {
  namespace h = server_to_host;
  const std::vector<WriteCase<ServerToHostMessage>> cases = {
      {h::NewRequest{"Bob", -9223372036854775807LL - 1, 2, {"Bob", "Cy"}},
       R"({"type":"new_request","singer_name":"Bob","song_id":-9223372036854775808,)"
       R"("singer_count":2,"singer_names":["Bob","Cy"]})"},
      {h::RequestCancelled{"r-1"}, R"({"type":"request_cancelled","request_id":"r-1"})"},
      {h::SingerConnected{kTricky}, R"({"type":"singer_connected","name":)" + kTrickyJson + "}"},
      {h::SingerDisconnected{"Ann"}, R"({"type":"singer_disconnected","name":"Ann"})"},
      {h::SingerPaused{"Ann"}, R"({"type":"singer_paused","name":"Ann"})"},
      {h::SingerUnpaused{"Ann"}, R"({"type":"singer_unpaused","name":"Ann"})"},
      {h::ApplauseReceived{}, R"({"type":"applause_received"})"},
      {h::SingerDeparted{"Ann"}, R"({"type":"singer_departed","name":"Ann"})"},
      {h::BrowseLibraryForwarded{"id", "anonymous", "love", 1, 20},
       R"({"type":"browse_library_forwarded","request_id":"id","singer_name":"anonymous",)"
       R"("query":"love","page":1,"page_size":20})"},
  };
  check_cases(cases, write_server_to_host_message, read_server_to_host_message);
}

// The host's library_results writes a negative page as is. The rotation and request messages keep
// the same key order the reader tests use.
TEST(ProtocolWrite, HostEveryCase) {
  namespace h = host_message;
  const std::vector<WriteCase<HostMessage>> cases = {
      {h::RotationUpdate{{{1, {"Ann"}}}, 0, 1, false},
       R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann"]}],"current_round":0,)"
       R"("current_position":1,"is_playing":false})"},
      {h::SongPlaying{"Ann", "Unknown", 1},
       R"({"type":"song_playing","singer_name":"Ann","song_title":"Unknown","round":1})"},
      {h::SongCompleted{}, R"({"type":"song_completed"})"},
      {h::RequestConfirmed{"Ann", 2, 0},
       R"({"type":"request_confirmed","singer_name":"Ann","round":2,"position":0})"},
      {h::RequestRejected{"Ann", "no"},
       R"({"type":"request_rejected","singer_name":"Ann","reason":"no"})"},
      {h::LibraryResults{"r", {}, 0, -3, false},
       R"({"type":"library_results","request_id":"r","songs":[],"total_count":0,"page":-3,)"
       R"("has_more":false})"},
  };
  check_cases(cases, write_host_message, read_host_message);
}

// Cases with no fields write only the type key. The booleans must appear as the literals true and
// false, and empty strings and empty lists are still written out rather than left out.
TEST(ProtocolWrite, SingerEveryCase) {
  namespace m = singer_message;
  const std::vector<WriteCase<SingerMessage>> cases = {
      {m::BrowseLibrary{"", 1, 20},
       R"({"type":"browse_library","query":"","page":1,"page_size":20})"},
      {m::SubmitRequest{5, "Bob", 1, {}},
       R"({"type":"submit_request","song_id":5,"singer_name":"Bob","singer_count":1,)"
       R"("singer_names":[]})"},
      {m::CancelRequest{"r"}, R"({"type":"cancel_request","request_id":"r"})"},
      {m::PauseSelf{}, R"({"type":"pause_self"})"},
      {m::UnpauseSelf{}, R"({"type":"unpause_self"})"},
      {m::SendApplause{}, R"({"type":"send_applause"})"},
      {m::ConnectToShow{"Ann"}, R"({"type":"connect_to_show","name":"Ann"})"},
      {m::RespondToGroupInvite{"r", true},
       R"({"type":"respond_to_group_invite","request_id":"r","accept":true})"},
      {m::ProceedWithPartialGroup{"r"},
       R"({"type":"proceed_with_partial_group","request_id":"r"})"},
      {m::CreateBand{"B", {"Ann", "Bob"}},
       R"({"type":"create_band","name":"B","members":["Ann","Bob"]})"},
      {m::RespondToBandInvite{"b", false},
       R"({"type":"respond_to_band_invite","band_id":"b","accept":false})"},
      {m::LeaveBand{"b"}, R"({"type":"leave_band","band_id":"b"})"},
      {m::FindDuets{"f"}, R"({"type":"find_duets","friend_id":"f"})"},
  };
  check_cases(cases, write_singer_message, read_singer_message);
}

} // namespace
} // namespace corvella::relay
