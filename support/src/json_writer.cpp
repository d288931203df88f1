/*
 * Writes JSON into an internal string, in compact or pretty style. Each write_ call starts with
 * before_value, which inside a container adds a comma and, in pretty style, a newline and indent,
 * unless a key was just written. levels_ has one entry per open container, recording whether it is
 * still empty, so that close leaves empty ones as "{}" or "[]". Numbers are laid out by
 * shortest_text, and strings are made valid UTF-8 and escaped.
 */
#include "corvella/support/json_writer.h"

#include "corvella/support/utf8.h"

#include <charconv>
#include <cmath>

namespace corvella::support::json {
namespace {

// Lays out the shortest digits of a finite number: plain decimals for moderate exponents,
// otherwise "d.ddde<exp>". `max_plain` and `min_plain` are the exponent bounds of plain form.
template <class F> std::string shortest_text(F v, int max_plain, int min_plain) {
  if (v == 0) {
    // Zero keeps its sign: negative zero prints as "-0.0".
    return std::signbit(v) ? "-0.0" : "0.0";
  }
  char buf[64];
  // Scientific form without a precision gives the shortest digits that read back to the same
  // value, e.g. "1.25e+02".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') {
      digits += c;
    }
  }
  int exp10 = 0;
  const std::string_view exp_text = sci.substr(e_pos + 1);
  std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0),
                  exp_text.data() + exp_text.size(), exp10);
  const int length = static_cast<int>(digits.size());
  // Example: 125.0 has digits "125" and exp10 2, so kk is 3 and k is 0, and the first branch gives
  // "125.0". For 0.0125, kk is -1, giving "0." then one "0" then "125".
  const int kk = exp10 + 1; // 10^(kk-1) <= |v| < 10^kk
  const int k = kk - length;
  if (k >= 0 && kk <= max_plain) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_plain) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > min_plain && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

} // namespace

std::string format_double(double v) {
  // Doubles stay plain for magnitudes from 1e-5 up to just under 1e16. Floats, below, stay plain
  // from 1e-6 up to just under 1e13.
  return shortest_text(v, 16, -5);
}
std::string format_float(float v) {
  return shortest_text(v, 13, -6);
}

void Writer::newline_indent() {
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!levels_.empty()) {
    next_item();
  }
}

void Writer::next_item() {
  Level& top = levels_.back();
  if (!top.empty) {
    out_ += ',';
  }
  top.empty = false;
  if (style_ == Style::Pretty) {
    newline_indent();
  }
}

void Writer::close(char bracket) {
  // Copied before pop_back, which would leave a reference dangling.
  const Level top = levels_.back();
  levels_.pop_back();
  // An empty container closes straight after its opening bracket, with no newline.
  if (!top.empty && style_ == Style::Pretty) {
    newline_indent();
  }
  out_ += bracket;
}

void Writer::write_null() {
  before_value();
  out_ += "null";
}

void Writer::write_bool(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::write_int(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::write_uint(std::uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::write_double(double v) {
  before_value();
  out_ += std::isfinite(v) ? format_double(v) : "null";
}

void Writer::write_float(float v) {
  before_value();
  out_ += std::isfinite(v) ? format_float(v) : "null";
}

void Writer::write_string(std::string_view s) {
  before_value();
  write_escaped(s);
}

void Writer::write_escaped(std::string_view s) {
  std::string repaired;
  // Invalid input is repaired rather than refused: each maximal bad subpart becomes U+FFFD before
  // escaping.
  if (!is_valid_utf8(s)) {
    repaired = utf8_lossy(s);
    s = repaired;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out_.reserve(out_.size() + s.size() + 2);
  out_ += '"';
  std::size_t plain_from = 0; // start of the bytes not yet written, none of them escaped
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up, including multibyte UTF-8, pass through unchanged. Each run of plain
    // bytes is appended in one piece when the next escape or the end is reached.
    if (u >= 0x20 && c != '"' && c != '\\') {
      continue;
    }
    out_.append(s, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
    case '"':
      out_ += "\\\"";
      break;
    case '\\':
      out_ += "\\\\";
      break;
    case '\b':
      out_ += "\\b";
      break;
    case '\f':
      out_ += "\\f";
      break;
    case '\n':
      out_ += "\\n";
      break;
    case '\r':
      out_ += "\\r";
      break;
    case '\t':
      out_ += "\\t";
      break;
    default:
      out_ += "\\u00";
      out_ += kHex[u >> 4];
      out_ += kHex[u & 0xF];
    }
  }
  out_.append(s, plain_from);
  out_ += '"';
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back({true});
}

void Writer::key(std::string_view k) {
  // The key does the separator step itself; after_key_ then makes the following value skip it.
  next_item();
  write_escaped(k);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() {
  close('}');
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({false});
}

void Writer::end_array() {
  close(']');
}

} // namespace corvella::support::json
