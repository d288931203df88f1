// A parsed JSON value that keeps what strict reading needs: the raw text of numbers, object
// members in written order with repeated keys kept, and nothing converted yet. Produced by
// `json::parse`, consumed by the codecs in json_codec.h. A plain value; not synchronised.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvella::support::json {

struct Member;

class Value {
public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Value() = default;
  static Value make_bool(bool b);
  static Value make_number(std::string raw_text);
  static Value make_string(std::string text);
  static Value make_array(std::vector<Value> elements);
  static Value make_object(std::vector<Member> members);

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool is_null() const { return kind_ == Kind::Null; }

  // REQUIRES: kind() is the matching kind.
  [[nodiscard]] bool boolean() const;
  [[nodiscard]] const std::string& number_text() const; // exactly as written
  [[nodiscard]] const std::string& string() const;      // escapes resolved
  [[nodiscard]] const std::vector<Value>& array() const;
  [[nodiscard]] const std::vector<Member>& object() const;

  // True for a number written without fraction and exponent that is not a negative zero.
  [[nodiscard]] bool is_integer_text() const;

  // Mutable access for the parser that builds the tree.
  std::vector<Value>& array_mut() { return array_; }
  std::vector<Member>& object_mut() { return object_; }

private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::string text_;
  std::vector<Value> array_;
  std::vector<Member> object_;
};

struct Member {
  std::string key;
  Value value;
};

} // namespace corvella::support::json
