/*
 * Value is a tagged JSON value. kind_ selects which of bool_, text_, array_ or object_ holds
 * meaning, and each make_ function sets only that pair on a fresh default Value, with numbers and
 * strings sharing text_. The accessors assert that the kind matches.
 */
#include "corvella/support/json_value.h"

#include <cassert>

namespace corvella::support::json {

Value Value::make_bool(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}

Value Value::make_number(std::string raw_text) {
  Value v;
  v.kind_ = Kind::Number;
  v.text_ = std::move(raw_text);
  return v;
}

Value Value::make_string(std::string text) {
  Value v;
  v.kind_ = Kind::String;
  v.text_ = std::move(text);
  return v;
}

Value Value::make_array(std::vector<Value> elements) {
  Value v;
  v.kind_ = Kind::Array;
  v.array_ = std::move(elements);
  return v;
}

Value Value::make_object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::Object;
  v.object_ = std::move(members);
  return v;
}

bool Value::boolean() const {
  assert(kind_ == Kind::Bool);
  return bool_;
}

const std::string& Value::number_text() const {
  assert(kind_ == Kind::Number);
  return text_;
}

const std::string& Value::string() const {
  assert(kind_ == Kind::String);
  return text_;
}

const std::vector<Value>& Value::array() const {
  assert(kind_ == Kind::Array);
  return array_;
}

const std::vector<Member>& Value::object() const {
  assert(kind_ == Kind::Object);
  return object_;
}

bool Value::is_integer_text() const {
  // Integer text has no fraction or exponent, and "-0" is excluded. So "12" and "-3" are integers,
  // while "1.0", "1e2" and "-0" are not.
  if (kind_ != Kind::Number || text_.find_first_of(".eE") != std::string::npos) {
    return false;
  }
  return text_ != "-0";
}

} // namespace corvella::support::json
