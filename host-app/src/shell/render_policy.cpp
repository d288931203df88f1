#include "corvella/host/shell/render_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace corvella::host {

namespace {

// Lower-case names of the software rasterisers a Linux display may offer (Mesa's llvmpipe,
// softpipe and the old swrast, OpenSWR, Google's SwiftShader), also when a layer such as zink
// names them in brackets.
constexpr std::array<std::string_view, 6> kSoftwareRenderers{
    "llvmpipe", "softpipe", "software rasterizer", "swrast", "swr", "swiftshader"};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// `word` stands in `text` on its own, not inside a longer word ("swr" is not in "mswrite").
bool contains_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !is_word_char(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool ends = end == text.size() || !is_word_char(text[end]);
    if (starts && ends) {
      return true;
    }
  }
  return false;
}

} // namespace

bool is_software_renderer(std::string_view gl_renderer) {
  const std::string text = lower(gl_renderer);
  return std::ranges::any_of(kSoftwareRenderers,
                             [&](std::string_view name) { return contains_word(text, name); });
}

Compositing compositing_for(std::optional<std::string_view> gl_renderer) {
  if (!gl_renderer || is_software_renderer(*gl_renderer)) {
    return Compositing::Off;
  }
  return Compositing::ShellDefault;
}

} // namespace corvella::host
