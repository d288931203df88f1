/*
 * Splits slash-separated paths into folder, file name, stem and extension as plain text, without
 * touching the file system.
 */
#include "corvella/support/file_name.h"

namespace corvella::support {

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  // "/a" gives an empty folder, not "/", because the slash itself is cut off.
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string_view extension_of(std::string_view file_name) {
  if (file_name == "." || file_name == "..") {
    return {};
  }
  const auto dot = file_name.rfind('.');
  // A leading dot is not taken as an extension: ".bashrc" has none and is its own stem, while
  // "a.tar.gz" gives "gz" and "a.tar".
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

} // namespace corvella::support
