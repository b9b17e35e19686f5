/*
 * Turns a field's text into its typed form in two steps: value_kind picks a meaning from the field
 * type and table version, and typed_value converts the text by that meaning. The work is done on
 * characters alone, so a number keeps its stored digits and loses no precision. Text that doesn't
 * fit its kind comes out as a string, except that an unrecognized logical becomes null.
 */
#include "typed_values.h"

#include <cctype>

#include "output_formats.h"

namespace quillbox::tool {
namespace {

bool digits(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(const std::string& text) {
  size_t i = 0;
  auto run_of_digits = [&] {
    size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  size_t integer_start = i;
  size_t integer_digits = run_of_digits();
  // JSON wants a digit before the point and no leading zero, so .5 and 007 are refused while 0.5
  // and -0 pass.
  if (integer_digits == 0 || (integer_digits > 1 && text[integer_start] == '0')) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (run_of_digits() == 0) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (run_of_digits() == 0) return false;
  }
  // Anything left over refuses the text: "12 3" stops at the blank, with i at 2 of 4.
  return i == text.size();
}

std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : trim_right(text.substr(start));
}

TypedValue string_value(std::string text) { return {TypedValue::Kind::string, std::move(text)}; }

}  // namespace

ValueKind value_kind(const FieldInfo& field, int table_version) {
  switch (field.type) {
    case 'C': return ValueKind::padded_text;
    case 'N':
    case 'F':
    case 'I':
    case '+':
    case 'Y':
    case 'O': return ValueKind::number;
    // The one type whose meaning depends on the table version.
    case 'B': return table_version >= 0x30 && table_version <= 0x32 ? ValueKind::number : ValueKind::text;
    case 'L': return ValueKind::logical;
    case 'D': return ValueKind::date;
    case 'T':
    case '@': return ValueKind::datetime;
    default: return ValueKind::text;
  }
}

TypedValue typed_value(ValueKind kind, const DumpValue& value) {
  // Null and binary are settled before the kind is looked at, so binary bytes are neither trimmed
  // nor parsed.
  if (value.null) return {TypedValue::Kind::null, "null"};
  if (value.binary) return string_value(base64(value.text));
  const std::string& text = value.text;
  switch (kind) {
    case ValueKind::number: {
      std::string number = trim(text);
      if (is_json_number(number)) return {TypedValue::Kind::number, number};
      return string_value(number);
    }
    case ValueKind::logical:
      if (!text.empty() && std::string("TtYy").find(text[0]) != std::string::npos) return {TypedValue::Kind::boolean, "true"};
      if (!text.empty() && std::string("FfNn").find(text[0]) != std::string::npos) return {TypedValue::Kind::boolean, "false"};
      return {TypedValue::Kind::null, "null"};
    case ValueKind::date:
      // Checks for eight digits, not for a real calendar day: 20240315 becomes 2024-03-15.
      if (text.size() == 8 && digits(text, 0, 8)) {
        return string_value(text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2));
      }
      return string_value(trim(text));
    case ValueKind::datetime:
      // Whatever follows the 14 digits is kept, so 20240315093000.500 becomes
      // 2024-03-15T09:30:00.500. With nothing after them, substr(14) is empty.
      if (digits(text, 0, 14)) {
        return string_value(text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) + "T" +
                            text.substr(8, 2) + ":" + text.substr(10, 2) + ":" + text.substr(12, 2) +
                            text.substr(14));
      }
      return string_value(trim(text));
    case ValueKind::padded_text: return string_value(trim_right(text));
    default: return string_value(text);
  }
}

std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep a byte from 0x80 up from turning negative and setting the bits of its
    // neighbours.
    uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                 static_cast<uint8_t>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 0x3F];
  }
  size_t rest = bytes.size() - i;
  // One or two bytes remain, and zero bits fill their last group: M alone gives TQ== and Ma gives
  // TWE=.
  if (rest > 0) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 0x3F];
    out += kAlphabet[(n >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(n >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

}  // namespace quillbox::tool
