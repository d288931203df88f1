/*
 * Splits file names, and lowers or compares text with ICU when it is valid UTF-8, falling back to
 * byte-wise ASCII rules otherwise.
 */
#include "file_name_parts.h"

#include "corvella/support/utf8.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvella::audio {
namespace {

char ascii_lower(char ch) {
  // Only A to Z change, so the bytes of multibyte UTF-8 pass through untouched.
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

icu::UnicodeString to_unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

} // namespace

FileNameParts split_file_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // An empty name or ".." gives an empty stem and no extension.
  if (name.empty() || name == "..") {
    return {};
  }
  const std::size_t dot = name.rfind('.');
  // The last dot splits: "a.tar.gz" gives stem "a.tar" and extension "gz", while ".mp3" is all
  // stem.
  if (dot == std::string::npos || dot == 0) {
    return {name, std::nullopt};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string lower_text(std::string_view text) {
  if (!support::is_valid_utf8(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
  }
  std::string out;
  to_unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (support::is_valid_utf8(a) && support::is_valid_utf8(b)) {
    return to_unicode(a).caseCompare(to_unicode(b), U_FOLD_CASE_DEFAULT) == 0;
  }
  // The ASCII fallback also applies when only one side is valid UTF-8, and it needs equal byte
  // lengths.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

} // namespace corvella::audio
