/*
 * Provides case mapping, case-insensitive comparison, case folding and white-space trimming for
 * UTF-8 text. Pure-ASCII input takes byte-wise paths. Other text is converted to an ICU UTF-16
 * string by to_unicode, mapped with root-locale rules and converted back by to_utf8, so results
 * never depend on the process's default locale. equal_ignoring_case and case_folded fall back to
 * ASCII-only handling when the input is not valid UTF-8.
 */
#include "corvella/support/unicode_text.h"

#include "corvella/support/utf8.h"

#include <algorithm>
#include <cstdint>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvella::support {
namespace {

// Decodes the code point at `i` (advancing `i`); ill-formed bytes read as a negative value.
UChar32 next_code_point(std::string_view text, std::int32_t& i) {
  UChar32 c = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // U8_NEXT advances i past the whole sequence or past the ill-formed bytes, so the caller's loop
  // always moves forward.
  U8_NEXT(s, i, length, c);
  return c;
}

icu::UnicodeString to_unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool equal_ascii_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

} // namespace

// ASCII text maps to ASCII under both mappings, so it skips the round trip through UTF-16.
std::string lower_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
  }
  // A non-ASCII mapping can change the byte length, so the result is built as a new string rather
  // than transformed in place.
  return to_utf8(to_unicode(text).toLower(icu::Locale::getRoot()));
}

std::string upper_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
    return out;
  }
  return to_utf8(to_unicode(text).toUpper(icu::Locale::getRoot()));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (is_ascii(a) && is_ascii(b)) {
    return equal_ascii_ignoring_case(a, b); // folding maps ASCII to ASCII only
  }
  // The Unicode comparison needs both sides to be valid UTF-8; otherwise only ASCII letters
  // compare without case and every other byte must match exactly.
  if (is_valid_utf8(a) && is_valid_utf8(b)) {
    return to_unicode(a).caseCompare(to_unicode(b), U_FOLD_CASE_DEFAULT) == 0;
  }
  return equal_ascii_ignoring_case(a, b);
}

std::string case_folded(std::string_view text) {
  if (is_ascii(text) || !is_valid_utf8(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
  }
  // Default full folding may change the length, for example by folding one character to two.
  return to_utf8(to_unicode(text).foldCase(U_FOLD_CASE_DEFAULT));
}

std::string_view trim_white_space(std::string_view text) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  // first starts at length and end at 0, so text with no kept code point leaves first >= end and
  // gives an empty view.
  std::int32_t first = length;
  std::int32_t end = 0;
  while (i < length) {
    const std::int32_t at = i;
    const UChar32 c = next_code_point(text, i);
    // Ill-formed bytes count as non-white space and are kept. Example: " a b " gives first 1 and
    // end 4, so the result is "a b".
    if (c < 0 || !u_isUWhiteSpace(c)) {
      if (first == length) {
        first = at;
      }
      end = i;
    }
  }
  if (first >= end) {
    return {};
  }
  return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));
}

} // namespace corvella::support
