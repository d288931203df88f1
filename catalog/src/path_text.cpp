#include "path_text.h"

#include "corvella/support/utf8.h"

namespace corvella::catalog::detail {

std::string path_text(const std::filesystem::path& path) {
  return support::utf8_lossy(path.native());
}

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string_view extension_of(std::string_view file_name) {
  if (file_name == "." || file_name == "..") {
    return {};
  }
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
  return file_name.substr(dot + 1);
}

std::string_view stem_of(std::string_view file_name) {
  if (file_name == "." || file_name == "..") {
    return file_name;
  }
  const auto dot = file_name.rfind('.');
  return (dot == std::string_view::npos || dot == 0) ? file_name : file_name.substr(0, dot);
}

std::string file_name_text(const std::filesystem::path& path) {
  return support::utf8_lossy(file_name_of(path.native()));
}

std::string lower_extension(const std::filesystem::path& path) {
  const std::string_view ext = extension_of(file_name_of(path.native()));
  if (!support::is_valid_utf8(ext)) {
    return {};
  }
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

} // namespace corvella::catalog::detail
