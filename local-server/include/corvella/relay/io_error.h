// Why a relay operation on the network failed, as the host shows it.
#pragma once

#include <string>

namespace corvella::relay {

// An address text that does not parse, or the operating system's error.
struct IoError {
  enum class Kind { InvalidInput, Os };
  Kind kind = Kind::Os;
  std::string detail; // the operating system's or the address parser's text

  // The text the host shows: `detail` as it is.
  [[nodiscard]] std::string message() const { return detail; }
};

} // namespace corvella::relay
