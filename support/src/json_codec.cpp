#include "corvella/support/json_codec.h"

#include <cmath>

namespace corvella::support::json {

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
