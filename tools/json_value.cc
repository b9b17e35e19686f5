/*
 * Reads JSON text into a JsonValue tree by recursive descent. parse_json makes a Parser for the
 * one call; document() asks parse_value for the outermost value, and parse_value picks a branch by
 * the first character and comes back to itself through parse_members and parse_items. They share
 * one read position, at_, which only moves forward and is left just behind what was read. A
 * mistake throws JsonError from fail(), so no half-built tree reaches the caller.
 */
#include "json_value.h"

#include <cstdint>

namespace quillbox::tool {
namespace {

// Nesting deeper than this is refused rather than followed down the stack.
constexpr int kMaxDepth = 64;

// Holds the text by reference, so the string must outlive the parser; parse_json keeps to this by
// using a temporary within one expression. A parser reads its text once, since at_ is never set
// back.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  JsonValue document() {
    JsonValue value = parse_value(0);
    skip_blanks();
    // parse_value stops where the first value ends, so without this check `1 2` or `truex` would
    // pass.
    if (at_ != text_.size()) fail("text follows the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const { throw JsonError{at_, message}; }

  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                  text_[at_] == '\r')) {
      ++at_;
    }
  }

  // Moves at_ only on a full match. compare() clips to what is left of the text, so a cut-off
  // `tru` just doesn't match; at_ may equal the text's size but not exceed it, or compare() throws
  // std::out_of_range.
  bool take(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (text_.compare(at_, n, word) != 0) return false;
    at_ += n;
    return true;
  }

  JsonValue parse_value(int depth) {
    // The outermost value has depth 0, so 65 levels are read and a value at depth 65 is refused.
    if (depth > kMaxDepth) fail("values nested too deep");
    skip_blanks();
    if (at_ >= text_.size()) fail("a value is missing");
    JsonValue value;
    char c = text_[at_];
    if (c == '{') {
      value.kind = JsonValue::Kind::object;
      parse_members(value, depth);
    } else if (c == '[') {
      value.kind = JsonValue::Kind::array;
      parse_items(value, depth);
    } else if (c == '"') {
      value.kind = JsonValue::Kind::string;
      value.text = parse_string();
    } else if (take("true")) {
      value.kind = JsonValue::Kind::boolean;
      value.boolean = true;
    } else if (take("false")) {
      value.kind = JsonValue::Kind::boolean;
    } else if (take("null")) {
      value.kind = JsonValue::Kind::null;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value.kind = JsonValue::Kind::number;
      value.text = parse_number();
    } else {
      fail("a value is expected");
    }
    return value;
  }

  void parse_members(JsonValue& object, int depth) {
    ++at_;  // '{'
    skip_blanks();
    // An empty object is accepted only here, ahead of the loop: after a comma the loop insists on
    // a name, so `{"a":1,}` is refused.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return;
    }
    for (;;) {
      skip_blanks();
      if (at_ >= text_.size() || text_[at_] != '"') fail("a member name in quotes is expected");
      std::string name = parse_string();
      skip_blanks();
      if (at_ >= text_.size() || text_[at_] != ':') fail("':' is expected after a member name");
      ++at_;
      // A repeated name is kept as a further member; member() then finds the first one.
      object.members.emplace_back(std::move(name), parse_value(depth + 1));
      skip_blanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return;
      }
      fail("',' or '}' is expected");
    }
  }

  void parse_items(JsonValue& array, int depth) {
    ++at_;  // '['
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return;
    }
    for (;;) {
      // After a comma this meets the `]` of `[1,]` and fails, as no value starts with it.
      array.items.push_back(parse_value(depth + 1));
      skip_blanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return;
      }
      fail("',' or ']' is expected");
    }
  }

  // Checks the number's form but converts nothing, so no digits are lost to rounding; `-0.5e+3`
  // comes back as those seven characters.
  std::string parse_number() {
    size_t start = at_;
    auto digits = [&] {
      size_t first = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > first;
    };
    if (text_[at_] == '-') ++at_;
    // A leading zero stands alone: in `01` the number ends after `0`, and the caller then refuses
    // the `1`.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      fail("a number needs digits");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) fail("a number needs digits after its point");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) fail("a number needs digits in its exponent");
    }
    return text_.substr(start, at_ - start);
  }

  unsigned hex4() {
    // Checked once up front, so the loop can read four characters without looking for the end.
    if (at_ + 4 > text_.size()) fail("\\u needs four hexadecimal digits");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= c - '0';
      else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
      else fail("\\u needs four hexadecimal digits");
    }
    return value;
  }

  // Puts the high bits in the lead byte and six bits in each byte after it: 0x20AC gives E2 82 AC.
  // The caller must keep surrogates out, as they aren't caught here.
  static void put_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // \uXXXX, with a surrogate pair taken as one character; a lone surrogate
  // is refused, since no UTF-8 text holds one.
  uint32_t escaped_code() {
    uint32_t code = hex4();
    if (code >= 0xDC00 && code <= 0xDFFF) fail("a lone low surrogate");
    if (code < 0xD800 || code > 0xDBFF) return code;
    if (!take("\\u")) fail("a high surrogate without its low one");
    uint32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without its low one");
    return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }

  std::string parse_string() {
    ++at_;  // '"'
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) fail("a string is never closed");
      char c = text_[at_++];
      if (c == '"') return out;
      // Where char is signed, bytes from 0x80 up are negative; without the cast they would count
      // as control characters and non-ASCII text would be refused.
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character inside a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) fail("a string is never closed");
      char e = text_[at_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': put_utf8(out, escaped_code()); break;
        default: fail(std::string("unknown escape \\") + e);
      }
    }
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

// The pointer leads into this object's own members, so it lasts only while they stay unchanged. A
// value that isn't an object has no members and gives nullptr.
const JsonValue* JsonValue::member(const std::string& name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

JsonValue parse_json(const std::string& text) { return Parser(text).document(); }

}  // namespace quillbox::tool
