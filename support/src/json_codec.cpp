#include "corvella/support/json_codec.h"

#include <algorithm>
#include <cmath>

namespace corvella::support::json {

namespace {

// Whether the magnitude of a JSON number's text (-?digits[.digits][e[+-]digits]) lies below 1,
// read from the place of its first significant digit: 0.05 and 5e-2 do, 5 and 0.5e1 do not.
// REQUIRES: the text has a digit other than 0.
bool below_one(std::string_view text) {
  if (text.starts_with('-')) {
    text.remove_prefix(1);
  }
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  // The power of ten of the first significant digit, before the exponent.
  const long long place = first < point ? static_cast<long long>(point - first - 1)
                                        : -static_cast<long long>(first - point);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) {
      digits.remove_prefix(1);
    }
    // Saturates: any exponent beyond a million decides alone.
    for (const char c : digits) {
      exponent = std::min(exponent * 10 + (c - '0'), 1'000'000LL);
    }
    exponent = negative ? -exponent : exponent;
  }
  return place + exponent < 0;
}

} // namespace

std::expected<double, Error> detail::read_double(const Value& v, std::string_view expected) {
  if (v.kind() != Value::Kind::Number) {
    return std::unexpected(errors::invalid_type(v, expected));
  }
  const std::string& text = v.number_text();
  double d = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(d)) {
    return std::unexpected(errors::invalid_value(v, expected));
  }
  return d;
}

std::expected<float, Error> detail::read_float(const Value& v, std::string_view expected) {
  if (v.kind() != Value::Kind::Number) {
    return std::unexpected(errors::invalid_type(v, expected));
  }
  // Straight from the text: rounding through a double first would round twice, and a number
  // just below the halfway point above the largest float would come out infinite.
  const std::string& text = v.number_text();
  const char* const end = text.data() + text.size();
  float f = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, f);
  if (ptr != end) {
    return std::unexpected(errors::invalid_value(v, expected));
  }
  if (ec == std::errc::result_out_of_range) {
    // Too large, or so small that it rounds to zero, which is taken.
    if (below_one(text)) {
      return text.starts_with('-') ? -0.0F : 0.0F;
    }
    return std::unexpected(errors::invalid_value(v, expected));
  }
  if (ec != std::errc{} || !std::isfinite(f)) {
    return std::unexpected(errors::invalid_value(v, expected));
  }
  return f;
}

void Codec<UtcTime>::write(Writer& w, UtcTime t) {
  w.write_string(format_rfc3339(t));
}

std::expected<UtcTime, Error> Codec<UtcTime>::read(const Value& v) {
  if (v.kind() != Value::Kind::String) {
    return std::unexpected(errors::invalid_type(v, "an RFC 3339 formatted date and time string"));
  }
  auto t = parse_rfc3339(v.string());
  if (!t) {
    return std::unexpected(errors::custom(t.error().message()));
  }
  return *t;
}

void Codec<Uuid>::write(Writer& w, const Uuid& id) {
  w.write_string(id.to_string());
}

namespace {
std::expected<Uuid, Error> uuid_from_text(const std::string& text) {
  auto id = Uuid::parse(text);
  if (!id) {
    return std::unexpected(errors::custom("UUID parsing failed: " + id.error().message()));
  }
  return *id;
}
} // namespace

std::expected<Uuid, Error> Codec<Uuid>::read(const Value& v) {
  if (v.kind() != Value::Kind::String) {
    return std::unexpected(errors::invalid_type(v, "a formatted UUID string"));
  }
  return uuid_from_text(v.string());
}

std::expected<Uuid, Error> KeyCodec<Uuid>::from_key(const std::string& k) {
  return uuid_from_text(k);
}

} // namespace corvella::support::json
