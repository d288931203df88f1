// The song facts that a library file's name carries.
//
// A stem (the file name without its last extension) may hold a label code of two to four letters
// with a disc and a track number ("SC8125-03"), either at its start or in parentheses or square
// brackets at its end, and an artist and a title around the first " - ". The three code forms are
// tried in that order and only the first that matches is used. Pure and safe from any thread:
// the compiled patterns are shared, the match buffers are per thread.
#pragma once

#include <string>
#include <string_view>

namespace corvella::catalog {

struct SongNameParts {
  std::string manufacturer_code; // upper case, or empty
  std::string disk_number;       // digits as written, or empty
  std::string track_number;      // digits as written, or empty
  std::string artist;            // trimmed; empty when there is no " - "
  std::string title;             // trimmed
};

// Splits a stem into its parts. REQUIRES: `stem` is valid UTF-8.
[[nodiscard]] SongNameParts parse_song_name(std::string_view stem);

} // namespace corvella::catalog
