// An error that is one text: the failing operation's own description, shown as it is. Each
// operation names its own type with a tag (`using UuidParseError = TextError<struct
// UuidParseTag>;`), so the errors of different operations do not mix. A plain value.
#pragma once

#include "corvella/support/message_format.h"

#include <string>
#include <utility>

namespace corvella::support {

template <class Tag> class TextError {
public:
  explicit TextError(std::string text) : text_(std::move(text)) {}

  [[nodiscard]] std::string message() const { return text_; }

  friend bool operator==(const TextError&, const TextError&) = default;

private:
  std::string text_;
};

} // namespace corvella::support
