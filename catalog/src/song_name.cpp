#include "corvella/catalog/song_name.h"

#include "corvella/support/unicode_text.h"

#define PCRE2_CODE_UNIT_WIDTH 8

#include <array>
#include <cassert>
#include <memory>
#include <optional>
#include <pcre2.h>

namespace corvella::catalog {
namespace {

// The code forms, in the order they are tried. Group 1 is the code, 2 the disc, 3 the track.
constexpr std::array<std::string_view, 3> kCodePatterns = {
    R"((?i)^([A-Z]{2,4})(\d+)-(\d+)\s*[-]?\s*)",
    R"((?i)\s*\(\s*([A-Z]{2,4})(\d+)-(\d+)\s*\)\s*$)",
    R"((?i)\s*\[\s*([A-Z]{2,4})(\d+)-(\d+)\s*\]\s*$)",
};

// Unicode \d and \s, and "$" only at the very end (not before a final newline).
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

CodePtr compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             kCompileOptions, &error, &offset, nullptr));
  assert(code && "the code patterns are fixed and valid");
  // JIT is an optimisation only; the interpreter serves when it is unavailable.
  (void)pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  return code;
}

const std::array<CodePtr, 3>& code_patterns() {
  static const std::array<CodePtr, 3> patterns = {
      compile(kCodePatterns[0]), compile(kCodePatterns[1]), compile(kCodePatterns[2])};
  return patterns;
}

// Match buffer of this thread, large enough for every pattern's groups.
pcre2_match_data* thread_match_data() {
  thread_local const MatchDataPtr data(pcre2_match_data_create(4, nullptr));
  return data.get();
}

struct CodeMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::array<std::string_view, 3> groups;
};

std::optional<CodeMatch> match(const pcre2_code* code, std::string_view text) {
  pcre2_match_data* data = thread_match_data();
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                             data, nullptr);
  if (rc < 4) {
    return std::nullopt; // no match (or an engine error, treated alike)
  }
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  CodeMatch m;
  m.begin = ov[0];
  m.end = ov[1];
  for (std::size_t g = 0; g < 3; ++g) {
    m.groups[g] = text.substr(ov[2 * (g + 1)], ov[2 * (g + 1) + 1] - ov[2 * (g + 1)]);
  }
  return m;
}

constexpr std::string_view kSeparator = " - ";

} // namespace

SongNameParts parse_song_name(std::string_view stem) {
  SongNameParts parts;
  std::string rest(stem);
  for (const CodePtr& code : code_patterns()) {
    if (auto m = match(code.get(), stem)) {
      parts.manufacturer_code = support::upper_case(m->groups[0]);
      parts.disk_number = std::string(m->groups[1]);
      parts.track_number = std::string(m->groups[2]);
      rest = std::string(stem.substr(0, m->begin)) + std::string(stem.substr(m->end));
      break;
    }
  }
  const std::string_view view(rest);
  if (const auto at = view.find(kSeparator); at != std::string_view::npos) {
    parts.artist = std::string(support::trim_white_space(view.substr(0, at)));
    parts.title = std::string(support::trim_white_space(view.substr(at + kSeparator.size())));
  } else {
    parts.title = std::string(support::trim_white_space(view));
  }
  return parts;
}

} // namespace corvella::catalog
