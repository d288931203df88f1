/*
 * Tests how sessions are stored: session_to_json and session_from_json on text, and save_session
 * and load_session on files. They check the exact pretty layout, save-load-save round trips
 * compared in a canonical form, times read in any offset and written in UTC, lenient reading of
 * documents, and how refusals are classed as Serialization or Io errors. Each test runs in its own
 * temporary folder, made fresh in SetUp and deleted in TearDown.
 */
#include "corvella/rotation/session_file.h"
#include "corvella/support/json_reader.h"
#include "corvella/support/json_writer.h"
#include "corvella/support/random.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace corvella::rotation {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace json = support::json;

// 2024-05-01T20:15:07Z
const support::UtcTime kStart =
    support::UtcTime{std::chrono::sys_days{2024y / 5 / 1}} + 20h + 15min + 7s;

// Ids in these tests are written as text. value() assumes the text parses.
template <class IdT> IdT id_of(std::string_view text) {
  return IdT::parse(text).value();
}

// A temporary folder removed at the end of each test.
class SessionFileTest : public ::testing::Test {
protected:
  // The folder name includes the process id and the test name, so concurrent runs and different
  // tests never share a folder. Any folder left by an earlier run is removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("corvella-session-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  [[nodiscard]] fs::path path(std::string_view name) const { return dir_ / name; }

  // Binary mode writes the bytes unchanged, and trunc drops whatever the file held before.
  void write_bytes(const fs::path& p, std::string_view bytes) const {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Reads every byte of the file without newline translation, so layout checks see exactly what
  // was saved.
  [[nodiscard]] std::string read_bytes(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

// A fixed id and a clock stopped at kStart make every call return an equal session, which several
// tests rely on to compare text or values.
Session fixed_new_session() {
  support::ManualClock clock(kStart);
  return Session::create(id_of<SessionId>("6f1c2a9e-3b4d-4e5f-8a6b-7c8d9e0f1a2b"), clock);
}

// A session with something in every record: singers sharing a name, a band, a queued solo in a
// slot after an emptied one, a group waiting for approvals with a guest, and a performed song.
Session busy_session() {
  // The seeded generator makes every new_id call give the same sequence on each run, so
  // busy_session is also repeatable.
  support::ManualClock clock(kStart);
  support::SeededRandom random(7);
  Context ctx{clock, random};
  Session s = Session::create(ctx.new_id<SessionId>(), clock);
  s.gig_id = ctx.new_id<GigId>();

  Singer ann = Singer::create(ctx.new_id<SingerId>(), "Ann", clock);
  Singer ann2 = Singer::create(ctx.new_id<SingerId>(), "Ann", clock);
  // A non-ASCII letter, quotes and a newline in the stage name exercise string escaping.
  Singer bo = Singer::create(ctx.new_id<SingerId>(), "Bö \"quoted\"\n", clock);
  bo.account_id = ctx.new_id<AccountId>();
  bo.is_paused = true;
  // A millisecond part exercises how sub-second times are written.
  bo.pause_expires_at = kStart + 3600s + 123ms;
  bo.fingerprint = "fp";
  bo.ip = "10.0.0.2";
  const SingerId a = ann.id, a2 = ann2.id, b = bo.id;
  s.singers.insert(ann);
  s.singers.insert(ann2);
  s.singers.insert(bo);

  s.bands.insert(Band::create(ctx.new_id<BandId>(), "The Band", {a, b}, clock));

  Request done = Request::new_solo(ctx.new_id<RequestId>(), a, "Ann", ctx.new_id<SongId>(), clock);
  done.status = RequestStatus::Completed;
  // The completed request keeps round 1 position 0, where the rotation now holds an empty slot.
  done.round = 1;
  done.position = 0;
  Request queued =
      Request::new_solo(ctx.new_id<RequestId>(), a2, "Ann", ctx.new_id<SongId>(), clock);
  queued.round = 1;
  queued.position = 1;
  // A nanosecond part, which needs nine fraction digits when written.
  queued.modified_at = kStart + 1234567ns;
  Request group = Request::new_group(ctx.new_id<RequestId>(), {a, b}, {"Ann", "Bö"}, {"guest"},
                                     ctx.new_id<SongId>(), false, clock);
  // Only the first approval gets a response, with a microsecond time. The rest stay as new_group
  // made them.
  group.approvals[0].status = ApprovalStatus::Accepted;
  group.approvals[0].responded_at = kStart + 5us;

  Round round1{1, {Empty{}, Occupied{queued.id, {a2}}}};
  s.rotation.rounds.push_back(round1);
  // An empty round 2 checks that rounds with no slots survive saving and loading.
  s.rotation.rounds.push_back(Round{2, {}});
  s.rotation.current_position = 1;
  s.performed_log.add(done.song_id, {a}, clock);
  for (Request* r : {&done, &queued, &group}) {
    s.requests.emplace(r->id, *r);
  }
  // The session is ended but is_playing stays true, so each flag has to round-trip on its own.
  s.ended_at = kStart + 2h;
  s.is_active = false;
  s.is_playing = true;
  return s;
}

// The document with every object's members sorted by key, written compactly: two documents that
// differ only in map order give the same text.
void write_canonical(json::Writer& w, const json::Value& v) {
  // Rewrites a parsed value recursively. Objects get their members in key order and everything
  // else keeps its order.
  switch (v.kind()) {
  case json::Value::Kind::Null:
    w.write_null();
    break;
  case json::Value::Kind::Bool:
    w.write_bool(v.boolean());
    break;
  case json::Value::Kind::Number:
    // A number is written as its source text with a "#" prefix, so numbers are compared by their
    // exact text rather than by parsed value.
    w.write_string("#" + v.number_text());
    break;
  case json::Value::Kind::String:
    w.write_string(v.string());
    break;
  case json::Value::Kind::Array:
    w.begin_array();
    for (const json::Value& e : v.array()) {
      write_canonical(w, e);
    }
    w.end_array();
    break;
  case json::Value::Kind::Object: {
    // Collects pointers to the members so they can be sorted by key without copying the values.
    std::vector<const json::Member*> members;
    for (const json::Member& m : v.object()) {
      members.push_back(&m);
    }
    std::ranges::sort(members, {}, &json::Member::key);
    w.begin_object();
    for (const json::Member* m : members) {
      w.key(m->key);
      write_canonical(w, m->value);
    }
    w.end_object();
    break;
  }
  }
}

std::string canonical(std::string_view document) {
  json::Writer w;
  // parse(...).value() assumes the saved text is valid JSON.
  write_canonical(w, json::parse(document).value());
  return w.take();
}

// The exact saved bytes: two-space indents, fields in declaration order, null for absent
// optionals, {} and [] for empty maps and lists, times ending in Z, and no newline after the final
// brace.
TEST_F(SessionFileTest, NewSessionIsWrittenInTheExactLayout) {
  const fs::path file = path("new.json");
  ASSERT_TRUE(save_session(fixed_new_session(), file).has_value());
  EXPECT_EQ(read_bytes(file), R"({
  "id": "6f1c2a9e-3b4d-4e5f-8a6b-7c8d9e0f1a2b",
  "gig_id": null,
  "rotation": {
    "rounds": [],
    "current_round": 0,
    "current_position": 0
  },
  "singers": {
    "singers": {},
    "by_stage_name": {}
  },
  "bands": {
    "bands": {},
    "by_singer": {}
  },
  "requests": {},
  "performed_log": {
    "entries": []
  },
  "started_at": "2024-05-01T20:15:07Z",
  "ended_at": null,
  "is_active": true,
  "is_playing": false
})");
}

// Each fragment must appear somewhere in the text, which is printed on failure. An Empty slot is
// the bare string "Empty", an Occupied slot wraps its fields, the singer map is keyed by id text
// next to a name-to-ids index, and request fields appear in declaration order.
TEST_F(SessionFileTest, RecordsAndSlotsAreWrittenInFieldOrder) {
  support::ManualClock clock(kStart);
  Session s = fixed_new_session();
  const auto singer = id_of<SingerId>("00000000-0000-4000-8000-000000000001");
  const auto request = id_of<RequestId>("00000000-0000-4000-8000-000000000002");
  const auto song = id_of<SongId>("00000000-0000-4000-8000-000000000003");
  s.singers.insert(Singer::create(singer, "Kim", clock));
  Request r = Request::new_solo(request, singer, "Kim", song, clock);
  r.round = 1;
  r.position = 1;
  s.requests.emplace(request, r);
  s.rotation.rounds.push_back(Round{1, {Empty{}, Occupied{request, {singer}}}});
  const std::string text = session_to_json(s);
  EXPECT_NE(text.find(R"(
    "rounds": [
      {
        "number": 1,
        "entries": [
          "Empty",
          {
            "Occupied": {
              "request_id": "00000000-0000-4000-8000-000000000002",
              "singer_ids": [
                "00000000-0000-4000-8000-000000000001"
              ]
            }
          }
        ]
      }
    ],)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(
    "singers": {
      "00000000-0000-4000-8000-000000000001": {
        "id": "00000000-0000-4000-8000-000000000001",
        "stage_name": "Kim",
        "fingerprint": null,
        "ip": null,
        "account_id": null,
        "is_paused": false,
        "pause_expires_at": null,
        "has_no_id": false,
        "created_at": "2024-05-01T20:15:07Z"
      }
    },
    "by_stage_name": {
      "Kim": [
        "00000000-0000-4000-8000-000000000001"
      ]
    }
  },)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(
  "requests": {
    "00000000-0000-4000-8000-000000000002": {
      "id": "00000000-0000-4000-8000-000000000002",
      "song_id": "00000000-0000-4000-8000-000000000003",
      "singer_ids": [
        "00000000-0000-4000-8000-000000000001"
      ],
      "stage_names": [
        "Kim"
      ],
      "status": "Queued",
      "round": 1,
      "position": 1,
      "submitted_at": "2024-05-01T20:15:07Z",
      "modified_at": null,
      "is_band_song": false,
      "approvals": [],
      "unresolved_guests": []
    }
  },)"),
            std::string::npos)
      << text;
}

// The loaded session must equal the original. The two saved files are compared in canonical form,
// so member order inside a map may differ between them while the content may not.
TEST_F(SessionFileTest, SaveLoadSaveGivesTheSameSessionAndDocument) {
  const Session original = busy_session();
  const fs::path first = path("first.json");
  const fs::path second = path("second.json");
  ASSERT_TRUE(save_session(original, first).has_value());
  auto loaded = load_session(first);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(*loaded, original);
  ASSERT_TRUE(save_session(*loaded, second).has_value());
  const std::string a = read_bytes(first);
  const std::string b = read_bytes(second);
  EXPECT_EQ(canonical(a), canonical(b));
  // Saved files end without a newline.
  EXPECT_NE(a.back(), '\n');
  // Quotes and the newline are escaped, while the non-ASCII letter is written as-is.
  EXPECT_NE(a.find(R"("stage_name": "Bö \"quoted\"\n")"), std::string::npos) << a;
}

// The old file is longer than the new document. An exact match shows that none of the old bytes
// remain after the new text.
TEST_F(SessionFileTest, SavingReplacesAnExistingFile) {
  const fs::path file = path("old.json");
  write_bytes(file, std::string(5000, 'x'));
  ASSERT_TRUE(save_session(fixed_new_session(), file).has_value());
  EXPECT_EQ(read_bytes(file), session_to_json(fixed_new_session()));
}

// The copy is taken before saving. Equality afterwards shows that saving changes nothing
// operator== compares.
TEST_F(SessionFileTest, SavingLeavesTheSessionUnchanged) {
  const Session s = busy_session();
  const Session copy = s;
  ASSERT_TRUE(save_session(s, path("s.json")).has_value());
  EXPECT_EQ(s, copy);
}

// The text of a new session with `started_at` replaced.
std::string with_started_at(std::string_view time_text) {
  // A new session holds no other time text, so the first match of kStart's text is started_at.
  std::string text = session_to_json(fixed_new_session());
  const std::string from = "\"2024-05-01T20:15:07Z\"";
  text.replace(text.find(from), from.size(), "\"" + std::string(time_text) + "\"");
  return text;
}

// Readings can use any offset, a space or a lower-case t as the separator, or a " UTC" suffix. For
// example, 22:15:07+02:00 minus two hours and 18:45:07-01:30 plus ninety minutes both give
// 20:15:07Z. An all-zero fraction is dropped.
TEST_F(SessionFileTest, TimesAreReadInAnyOffsetAndWrittenInUtc) {
  struct Case {
    std::string_view read;
    std::string_view written;
  };
  const Case cases[] = {
      {"2024-05-01T22:15:07+02:00", "2024-05-01T20:15:07Z"},
      {"2024-05-01T18:45:07-01:30", "2024-05-01T20:15:07Z"},
      {"2024-05-01 20:15:07Z", "2024-05-01T20:15:07Z"},
      {"2024-05-01t20:15:07 UTC", "2024-05-01T20:15:07Z"},
      {"2024-05-01T20:15:07.000Z", "2024-05-01T20:15:07Z"},
      {"2024-05-01T20:15:07.123Z", "2024-05-01T20:15:07.123Z"},
      {"2024-05-01T20:15:07.123400Z", "2024-05-01T20:15:07.123400Z"},
      {"2024-05-01T20:15:07.000005+00:00", "2024-05-01T20:15:07.000005Z"},
      {"2024-05-01T20:15:07.001234567Z", "2024-05-01T20:15:07.001234567Z"},
  };
  for (const Case& c : cases) {
    auto s = session_from_json(with_started_at(c.read));
    ASSERT_TRUE(s.has_value()) << c.read << ": " << s.error().message();
    EXPECT_EQ(session_to_json(*s), with_started_at(c.written)) << c.read;
  }
}

// A fraction is written with the fewest of 3, 6 or 9 digits that hold it exactly. 123 ms gives
// .123, 5 µs needs six digits (.000005), and 1234567 ns needs nine (.001234567).
TEST_F(SessionFileTest, SubSecondPartsGetThreeSixOrNineDigits) {
  struct Case {
    std::chrono::nanoseconds past_the_second;
    std::string_view written;
  };
  const Case cases[] = {
      {0ns, "2024-05-01T20:15:07Z"},
      {123ms, "2024-05-01T20:15:07.123Z"},
      {5us, "2024-05-01T20:15:07.000005Z"},
      {1234567ns, "2024-05-01T20:15:07.001234567Z"},
  };
  for (const Case& c : cases) {
    Session s = fixed_new_session();
    s.started_at = kStart + c.past_the_second;
    EXPECT_EQ(session_to_json(s), with_started_at(c.written));
  }
}

TEST_F(SessionFileTest, LenientDocumentsLoad) {
  const std::string base = session_to_json(fixed_new_session());
  // Extra keys anywhere, missing optional keys, other layout, trailing white space.
  std::string extra = base;
  // The 15 characters of the gig_id entry become an unknown key with a nested value. gig_id is
  // then missing and reads as absent.
  extra.replace(extra.find("\"gig_id\": null,"), 15, "\"x\": [1, {\"y\": null}],");
  // Removes ended_at together with its comma.
  extra.replace(extra.find("\"ended_at\": null,"), 17, "");
  // The only "entries": [] in a new session is in performed_log, so the unknown key lands inside
  // that record.
  extra.replace(extra.find("\"entries\": []"), 13, "\"entries\": [], \"z\": true");
  // Blank lines, spaces, tabs and carriage returns after the document are all accepted.
  auto s = session_from_json(extra + "\n\n \t\r\n");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(*s, fixed_new_session());
  EXPECT_FALSE(s->gig_id.has_value());
  EXPECT_FALSE(s->ended_at.has_value());

  // Records given as arrays of their field values; an empty slot given as {"Empty": null}.
  const std::string compact = R"({"id":"{6F1C2A9E-3B4D-4E5F-8A6B-7C8D9E0F1A2B}","gig_id":null,
    "rotation":[[[1,[{"Empty":null},{"Occupied":["urn:uuid:00000000-0000-4000-8000-000000000002",
    ["00000000000040008000000000000001"]]}]]],0,1],
    "singers":{"singers":{},"by_stage_name":{}},"bands":[{},{}],"requests":{},
    "performed_log":[[]],"started_at":"2024-05-01T20:15:07Z","ended_at":null,
    "is_active":true,"is_playing":false})";
  // Records may be arrays of their field values in declaration order. The rotation is [rounds,
  // current_round, current_position], a round is [number, entries] and an Occupied body is
  // [request_id, singer_ids]. Ids in braces and upper case, with a urn:uuid: prefix, or as 32 bare
  // hex digits all read as the same ids.
  auto c = session_from_json(compact);
  ASSERT_TRUE(c.has_value()) << c.error().message();
  EXPECT_EQ(c->id, fixed_new_session().id);
  ASSERT_EQ(c->rotation.rounds.size(), 1u);
  ASSERT_EQ(c->rotation.rounds[0].entries.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Empty>(c->rotation.rounds[0].entries[0]));
  EXPECT_EQ(std::get<Occupied>(c->rotation.rounds[0].entries[1]).singer_ids,
            std::vector{id_of<SingerId>("00000000-0000-4000-8000-000000000001")});
  EXPECT_EQ(c->rotation.current_position, 1u);
}

TEST_F(SessionFileTest, ARequestWithoutGuestsReadsWithAnEmptyList) {
  support::ManualClock clock(kStart);
  Session s = fixed_new_session();
  const auto singer = id_of<SingerId>("00000000-0000-4000-8000-000000000001");
  Request r =
      Request::new_solo(id_of<RequestId>("00000000-0000-4000-8000-000000000002"), singer, "Kim",
                        id_of<SongId>("00000000-0000-4000-8000-000000000003"), clock);
  s.requests.emplace(r.id, r);
  std::string text = session_to_json(s);
  // Matches the pretty layout's comma, newline and six-space indent before the last request field,
  // so the erase leaves valid JSON.
  const std::string guests = ",\n      \"unresolved_guests\": []";
  text.erase(text.find(guests), guests.size());
  auto loaded = session_from_json(text);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  // A missing unresolved_guests reads as an empty list, equal to the list the request was built
  // with.
  EXPECT_EQ(*loaded, s);
}

TEST_F(SessionFileTest, InvalidDocumentsAreRefusedAsSerialization) {
  const std::string base = session_to_json(fixed_new_session());
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string t = base;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // nested(n) is n empty arrays inside one another, which opens n levels.
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  struct Case {
    std::string name;
    std::string text;
    std::string detail; // expected text after the prefix, or a part of it
  };
  // Duplicate keys are refused whether they are known, unknown or nested. 127 levels under the
  // session object make 128 in all, which is refused. Variant names are case-sensitive, so
  // "queued" is unknown. A UUID one digit short fails to parse.
  const Case cases[] = {
      {"repeated session key",
       replaced("\"is_playing\": false", "\"is_playing\": false, \"id\": 1"),
       "duplicate field `id`"},
      {"repeated unknown key", replaced("\"gig_id\": null", "\"x\": 1, \"x\": 2, \"gig_id\": null"),
       "duplicate field `x`"},
      {"repeated nested key", replaced("\"entries\": []", "\"entries\": [], \"entries\": []"),
       "duplicate field `entries`"},
      {"missing started_at", replaced("\"started_at\": \"2024-05-01T20:15:07Z\",", ""),
       "missing field `started_at`"},
      {"second value", base + " {}", "trailing characters"},
      {"nesting past the limit", replaced("\"gig_id\": null", "\"x\": " + nested(127)),
       "recursion limit exceeded"},
      {"wrong type", replaced("\"is_active\": true", "\"is_active\": 1"), "invalid type"},
      {"bad id text", replaced("6f1c2a9e-3b4d", "6f1c2a9e-3b4"), "UUID parsing failed: "},
      {"bad time text", replaced("2024-05-01T20:15:07Z", "yesterday"),
       "invalid RFC 3339 date-time"},
      {"bare Occupied",
       replaced("\"rounds\": []", "\"rounds\": [{\"number\": 1, \"entries\": "
                                  "[\"Occupied\"]}]"),
       "invalid type"},
      {"unknown status",
       replaced("\"requests\": {}",
                R"("requests": {"00000000-0000-4000-8000-000000000002": {
                  "id": "00000000-0000-4000-8000-000000000002",
                  "song_id": "00000000-0000-4000-8000-000000000003", "singer_ids": [],
                  "stage_names": [], "status": "queued", "submitted_at": "2024-05-01T20:15:07Z",
                  "is_band_song": false, "approvals": []}})"),
       "unknown variant `queued`"},
      {"not JSON", "{\"id\": ", "syntax error"},
      {"empty file", "", "EOF while parsing a value"},
  };
  // Every refusal has kind Serialization, a message with the fixed prefix, and a detail containing
  // the case's text. ASSERT stops the loop at the first case that loads.
  for (const Case& c : cases) {
    auto s = session_from_json(c.text);
    ASSERT_FALSE(s.has_value()) << c.name;
    EXPECT_EQ(s.error().kind, RotationError::Kind::Serialization) << c.name;
    EXPECT_TRUE(s.error().message().starts_with("Serialization/deserialization failed: "))
        << c.name << ": " << s.error().message();
    EXPECT_NE(s.error().detail.find(c.detail), std::string::npos)
        << c.name << ": " << s.error().detail;
  }
}

// One level fewer than the refused nesting case, so 127 levels in all load.
TEST_F(SessionFileTest, NestingUpToTheLimitLoads) {
  std::string text = session_to_json(fixed_new_session());
  // The session object is level 1, so an unknown key's value may open 126 more levels.
  text.replace(text.find("\"gig_id\": null"), 14,
               "\"x\": " + std::string(126, '[') + std::string(126, ']') + ", \"gig_id\": null");
  EXPECT_TRUE(session_from_json(text).has_value());
}

// Saving into a folder that does not exist fails as Io, and so does loading from that path.
TEST_F(SessionFileTest, FileProblemsAreRefusedAsIo) {
  const fs::path missing_folder = path("no-such-folder") / "s.json";
  auto saved = save_session(fixed_new_session(), missing_folder);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, RotationError::Kind::Io);
  EXPECT_TRUE(saved.error().message().starts_with("Filesystem I/O failed: "));

  auto loaded = load_session(missing_folder);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, RotationError::Kind::Io);
  EXPECT_TRUE(loaded.error().message().starts_with("Filesystem I/O failed: "));

  // A folder in place of a file.
  auto folder = load_session(dir_);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().kind, RotationError::Kind::Io);

  // Bytes that are not UTF-8 are an I/O error, even inside a string of a valid document.
  const fs::path bad = path("bad.json");
  std::string text = session_to_json(fixed_new_session());
  // The invalid byte sits inside a string under an unknown key that the reader would otherwise
  // skip. The error is still Io, although the JSON structure is valid.
  text.replace(text.find("\"gig_id\": null"), 14, "\"x\": \"\xFF\", \"gig_id\": null");
  write_bytes(bad, text);
  auto not_utf8 = load_session(bad);
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error().kind, RotationError::Kind::Io);
  EXPECT_TRUE(not_utf8.error().message().starts_with("Filesystem I/O failed: "))
      << not_utf8.error().message();
}

// Saving writes no final newline, but one newline after the document is still accepted on load.
TEST_F(SessionFileTest, LoadedFileWithoutFinalNewlineOrWithOneLoads) {
  const fs::path file = path("s.json");
  write_bytes(file, session_to_json(fixed_new_session()) + "\n");
  auto s = load_session(file);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(*s, fixed_new_session());
}

} // namespace
} // namespace corvella::rotation
