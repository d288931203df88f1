/*
 * Builds the JSON payloads of the library events, each a flat object written with
 * support::json::Writer whose keys appear in alphabetical order. A catch-up sends two payloads
 * under the same event, one with phase "listing" and then one with phase "done".
 */
#include "corvella/host/library/library_events.h"

#include "corvella/support/json_writer.h"

namespace corvella::host {

namespace {

// Writes a key followed by its value as a JSON string.
void text_member(support::json::Writer& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.write_string(value);
}

} // namespace

std::string scan_progress_payload(std::string_view folder, std::uint64_t found,
                                  std::uint64_t imported, std::string_view phase) {
  support::json::Writer w;
  w.begin_object();
  text_member(w, "folder", folder);
  w.key("found");
  w.write_uint(found);
  w.key("imported");
  w.write_uint(imported);
  text_member(w, "phase", phase);
  w.end_object();
  return w.take();
}

std::string library_waiting_payload(std::string_view folder) {
  support::json::Writer w;
  w.begin_object();
  text_member(w, "folder", folder);
  w.end_object();
  return w.take();
}

// The first of the two catch-up payloads. It carries only the folder, because nothing has been
// counted yet.
std::string catch_up_listing_payload(std::string_view folder) {
  support::json::Writer w;
  w.begin_object();
  text_member(w, "folder", folder);
  text_member(w, "phase", "listing");
  w.end_object();
  return w.take();
}

// added is an unsigned count of the files imported, while total_songs is signed because it comes
// from the catalog's count.
std::string catch_up_done_payload(std::string_view folder, std::uint64_t added,
                                  std::int64_t total_songs) {
  support::json::Writer w;
  w.begin_object();
  w.key("added");
  w.write_uint(added);
  text_member(w, "folder", folder);
  text_member(w, "phase", "done");
  w.key("total_songs");
  w.write_int(total_songs);
  w.end_object();
  return w.take();
}

// Carries the entry's artist, filepath, format and title along with the catalog's song count after
// the import.
std::string file_added_payload(const catalog::SongEntry& entry, std::int64_t total_songs) {
  support::json::Writer w;
  w.begin_object();
  text_member(w, "artist", entry.artist);
  text_member(w, "filepath", entry.filepath);
  text_member(w, "format", entry.format);
  text_member(w, "title", entry.title);
  w.key("total_songs");
  w.write_int(total_songs);
  w.end_object();
  return w.take();
}

std::string watcher_error_payload(std::string_view error) {
  support::json::Writer w;
  w.begin_object();
  text_member(w, "error", error);
  w.end_object();
  return w.take();
}

// Used both for one file's failure and for a whole folder's failure during catch-up, with path
// holding the file or folder.
std::string file_error_payload(std::string_view error, std::string_view path) {
  support::json::Writer w;
  w.begin_object();
  text_member(w, "error", error);
  text_member(w, "path", path);
  w.end_object();
  return w.take();
}

} // namespace corvella::host
