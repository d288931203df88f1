/*
 * Parses JSON text into a Value tree using boost::json's event-driven parser. TreeBuilder is the
 * handler: it keeps a stack of open arrays and objects and gathers each string, key or number in
 * one shared buffer. Each finished value goes into the innermost open container, or becomes the
 * root when none is open. parse skips leading whitespace, runs a single write_some over the whole
 * text, and maps the failures onto the errors functions. Numbers keep their source text instead of
 * a converted value.
 */
#include "corvella/support/json_reader.h"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

namespace corvella::support::json {
namespace {

// Builds a `Value` tree from the parser's events, keeping raw number text and every member.
class TreeBuilder {
public:
  // Set to the largest size_t, so the parser rejects no array, object, string or key for its
  // length.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  explicit TreeBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }

  bool on_array_begin(boost::system::error_code& ec) { return open(false, ec); }
  bool on_array_end(std::size_t, boost::system::error_code&) { return close(); }
  bool on_object_begin(boost::system::error_code& ec) { return open(true, ec); }
  bool on_object_end(std::size_t, boost::system::error_code&) { return close(); }

  // Long strings arrive as parts followed by one final event, so the parts collect in text_ until
  // on_string or on_key takes the whole.
  bool on_string_part(boost::json::string_view s, std::size_t, boost::system::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::system::error_code&) {
    text_.append(s.data(), s.size());
    return add(Value::make_string(take_text()));
  }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::system::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::system::error_code&) {
    text_.append(s.data(), s.size());
    // The key waits in the innermost frame until add receives its value.
    stack_.back().key = take_text();
    return true;
  }
  bool on_number_part(boost::json::string_view s, boost::system::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  // All three numeric events drop the converted value and keep only the text, joined with any
  // earlier number parts.
  bool on_int64(std::int64_t, boost::json::string_view s, boost::system::error_code&) {
    return number(s);
  }
  bool on_uint64(std::uint64_t, boost::json::string_view s, boost::system::error_code&) {
    return number(s);
  }
  bool on_double(double, boost::json::string_view s, boost::system::error_code&) {
    return number(s);
  }
  bool on_bool(bool b, boost::system::error_code&) { return add(Value::make_bool(b)); }
  bool on_null(boost::system::error_code&) { return add(Value{}); }
  bool on_comment_part(boost::json::string_view, boost::system::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::system::error_code&) { return true; }

  [[nodiscard]] bool depth_exceeded() const { return depth_exceeded_; }
  Value take_root() { return std::move(root_); }

private:
  struct Frame {
    Value container;
    std::string key;
  };

  // This check fires before boost's own, which parse sets one level higher; depth_exceeded_ lets
  // parse tell this case from other errors. Example: with max_depth 2, "[[1]]" passes and the
  // third "[" of "[[[1]]]" fails.
  bool open(bool object, boost::system::error_code& ec) {
    if (stack_.size() + 1 > max_depth_) {
      depth_exceeded_ = true;
      ec = boost::json::error::too_deep;
      return false;
    }
    stack_.push_back({object ? Value::make_object({}) : Value::make_array({}), std::string{}});
    return true;
  }

  bool close() {
    // The container is popped before add, so it goes into its parent frame or, when outermost,
    // becomes the root.
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    return add(std::move(done));
  }

  bool number(boost::json::string_view s) {
    text_.append(s.data(), s.size());
    return add(Value::make_number(take_text()));
  }

  bool add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
    } else if (Frame& top = stack_.back(); top.container.kind() == Value::Kind::Object) {
      // Members keep their order, and duplicate keys are kept too.
      top.container.object_mut().push_back({std::move(top.key), std::move(v)});
      top.key.clear();
    } else {
      top.container.array_mut().push_back(std::move(v));
    }
    return true;
  }

  std::string take_text() {
    // The clear leaves the buffer empty for certain, since a moved-from string is only guaranteed
    // valid.
    std::string out = std::move(text_);
    text_.clear();
    return out;
  }

  std::size_t max_depth_;
  bool depth_exceeded_ = false;
  std::vector<Frame> stack_;
  std::string text_;
  Value root_;
};

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::expected<Value, Error> parse(std::string_view text, std::size_t max_depth) {
  std::size_t start = 0;
  while (start < text.size() && is_json_space(text[start])) {
    ++start;
  }
  // Empty or all-whitespace input is reported as end of input, not as a syntax error.
  if (start == text.size()) {
    return std::unexpected(errors::empty_input());
  }
  boost::json::parse_options options;
  options.max_depth = max_depth + 1; // our own limit is checked first, in the builder
  boost::json::basic_parser<TreeBuilder> parser(options, max_depth);
  boost::system::error_code ec;
  // Passing false says no more text follows; used is how many bytes the parser consumed.
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  // Checked before ec, because the builder's refusal also sets an error code.
  if (parser.handler().depth_exceeded()) {
    return std::unexpected(errors::recursion_limit());
  }
  if (ec == boost::json::error::extra_data) {
    return std::unexpected(errors::trailing_characters());
  }
  if (ec) {
    return std::unexpected(errors::syntax(fmt::format("{} at byte {}", ec.message(), used)));
  }
  // Whitespace after the value is accepted; anything else is reported as trailing characters.
  for (std::size_t i = used; i < text.size(); ++i) {
    if (!is_json_space(text[i])) {
      return std::unexpected(errors::trailing_characters());
    }
  }
  return parser.handler().take_root();
}

} // namespace corvella::support::json
