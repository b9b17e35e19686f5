#include "table/field_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "memo/memo_file.h"
#include "memo/memo_phases.h"
#include "table/dates.h"
#include "table/foxpro_fields.h"
#include "table/number_value.h"

namespace quillbox {
namespace {

// printf into a string of whatever length the text needs.
template <typename... Args>
std::string format_text(const char* format, Args... args) {
  int length = std::snprintf(nullptr, 0, format, args...);
  if (length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.pop_back();
  return text;
}

// The field's bytes as a NUL-terminated string, for the number readers.
std::string field_bytes(const vellumData& table, const FieldDesc& field) {
  return std::string(reinterpret_cast<const char*>(table.record_buffer.data()) + field.data, field.width);
}

char* field_start(vellumData& table, const FieldDesc& field) {
  return reinterpret_cast<char*>(table.record_buffer.data()) + field.data;
}

// A date field is eight bytes; a damaged descriptor may give another width, so
// the conversions work on an eight-byte copy and only the field's own bytes change.
struct DateBytes {
  char stored[kStoredDateSize];
  size_t width;
};
DateBytes date_bytes(vellumData& table, const FieldDesc& field) {
  DateBytes date;
  date.width = field.width < kStoredDateSize ? field.width : kStoredDateSize;
  std::memset(date.stored, ' ', kStoredDateSize);
  std::memcpy(date.stored, field_start(table, field), date.width);
  return date;
}

// Most stored numbers already have the shape printf gives them: blanks, an
// optional minus, digits without a leading zero, and exactly `decimals` digits
// behind the point. With at most 15 significant digits a double carries such a
// number through strtod and printf unchanged, so its text is taken as it
// stands; everything else goes the long way.
std::string_view printed_shape(std::string_view text, int decimals) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view number = text.substr(start);
  size_t i = number[0] == '-' ? 1 : 0;
  size_t integer_start = i;
  while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i;
  size_t integer_digits = i - integer_start;
  if (integer_digits == 0 || (integer_digits > 1 && number[integer_start] == '0')) return {};
  bool zero = integer_digits == 1 && number[integer_start] == '0';
  if (decimals > 0) {
    if (i == number.size() || number[i] != '.') return {};
    size_t fraction_start = ++i;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') {
      zero = zero && number[i] == '0';
      ++i;
    }
    if (i - fraction_start != static_cast<size_t>(decimals)) return {};
  }
  bool negative_zero = integer_start == 1 && zero;
  if (i != number.size() || negative_zero || integer_digits + decimals > 15) return {};
  return number;
}

// With decimals, or wider than 9, a number's text is "%-*.*f": padded to width + 1.
bool floating(const FieldDesc& field) { return field.decimals != 0 || field.width > 9; }

// A number not stored in printf's shape, through strtod or strtol and printf.
std::string unshaped_number_text(const vellumData& table, const FieldDesc& field) {
  std::string digits = field_bytes(table, field);
  if (floating(field)) {
    double value = std::strtod(digits.c_str(), nullptr);
    return format_text("%-*.*f", field.width + 1, int{field.decimals}, value);
  }
  return format_text("%-ld", std::strtol(digits.c_str(), nullptr, 10));
}

// The letter a logical field stores for a value, by its first character: T
// for T, Y or 1, F for F, N or 0 (either case), ? for ?, a blank for an
// empty or blank value; 0 for anything else.
char logical_letter(const char* value) {
  switch (value[0]) {
    case 'T': case 't': case 'Y': case 'y': case '1': return 'T';
    case 'F': case 'f': case 'N': case 'n': case '0': return 'F';
    case '?': return '?';
    case '\0': case ' ': return value[std::strspn(value, " ")] == '\0' ? ' ' : 0;
    default: return 0;
  }
}

// A value the field can't take: refused, the field keeps its bytes.
int refuse_value(vellumData& table, const FieldDesc& field, const char* value, const char* what) {
  set_error_text(table, "Value %s %s field %s (%c, width %d%s)", value, what, field.name, field.type,
                 int{field.width},
                 field.decimals != 0 ? (", " + std::to_string(field.decimals) + " decimals").c_str() : "");
  return 1;
}

}  // namespace

size_t plain_field_text(vellumData& table, const FieldDesc& field, char* out, int* rc) {
  *rc = 0;
  // A field without a null bit has no null flag; the FoxPro types decoded
  // from binary (I, B, Y, T, ...) are none of N, F, D and L.
  if (field.holds_memo || (field.null_bit >= 0 && null_flag_set(table, field))) return kNotPlain;
  const char* bytes = field_start(table, field);
  size_t length = 0;
  switch (field.type) {
    case 'N':
    case 'F': {
      std::string_view shape = printed_shape(std::string_view(bytes, field.width), field.decimals);
      if (shape.empty()) return kNotPlain;
      length = shape.size();
      std::memcpy(out, shape.data(), length);
      if (floating(field) && length < size_t{field.width} + 1) {
        std::memset(out + length, ' ', field.width + 1 - length);
        length = field.width + 1;
      }
      break;
    }
    case 'D': {
      DateBytes date = date_bytes(table, field);
      *rc = date_to_text(out, date.stored, table.error_text, sizeof table.error_text);
      length = strnlen(out, kStoredDateSize);
      break;
    }
    case 'L':
      // "%c" of a NUL byte is the empty text.
      length = field.width != 0 && bytes[0] != '\0' ? 1 : 0;
      out[0] = bytes[0];
      break;
    default:
      if (decodes_foxpro_field(table, field)) return kNotPlain;
      // The bytes up to a NUL, then blanks up to the width.
      length = strnlen(bytes, field.width);
      std::memcpy(out, bytes, length);
      std::memset(out + length, ' ', field.width - length);
      length = field.width;
      break;
  }
  out[length] = '\0';
  return length;
}

int field_to_text(vellumData& table, const FieldDesc& field, std::string& text) {
  char plain[kPlainTextRoomMost];
  int rc = 0;
  if (size_t length = plain_field_text(table, field, plain, &rc); length != kNotPlain) {
    text.assign(plain, length);
    return rc;
  }
  if (null_flag_set(table, field)) {
    text.clear();
    return 0;
  }
  if (field.holds_memo) {
    text = field.memo_text;
    return 0;
  }
  if (decodes_foxpro_field(table, field)) return foxpro_field_to_text(table, field, text);
  text = unshaped_number_text(table, field);  // the one kind left
  return 0;
}

bool field_holds_no_value(const vellumData& table, const FieldDesc& field) {
  if (null_flag_set(table, field)) return true;
  if (field.holds_memo) return memo_block_named(table, field) <= 0;
  if (decodes_foxpro_field(table, field)) {
    return (field.type == 'T' || field.type == '@') && datetime_is_blank(table, field);
  }
  std::string_view bytes(reinterpret_cast<const char*>(table.record_buffer.data()) + field.data, field.width);
  switch (field.type) {
    case 'N':
    case 'F': return bytes.find_first_not_of(std::string_view(" *\0", 3)) == std::string_view::npos;
    case 'D': return bytes.find_first_not_of(std::string_view(" 0\0", 3)) == std::string_view::npos;
    case 'L': return bytes.empty() || std::string_view("TtYyFfNn").find(bytes[0]) == std::string_view::npos;
    default: return false;
  }
}

bool field_holds_binary(const vellumData& table, const FieldDesc& field) {
  if (field.holds_memo) return field.type == 'G' || field.type == 'P' || field.memo_binary;
  return field.type == 'Q' && decodes_foxpro_field(table, field);
}

int text_to_field(vellumData& table, FieldDesc& field, const char* value) {
  char* bytes = field_start(table, field);
  size_t length = std::strlen(value);
  size_t kept = length < field.width ? length : field.width;
  switch (field.type) {
    case 'C':
      std::memset(bytes, ' ', field.width);
      std::memcpy(bytes, value, kept);
      return 0;
    case 'N':
    case 'F': {
      std::string number;
      switch (number_for_field(value, field.width, field.decimals, number)) {
        case NumberFit::not_a_number: return refuse_value(table, field, value, "is not a number for");
        case NumberFit::too_wide: return refuse_value(table, field, value, "does not fit");
        case NumberFit::fits: break;
      }
      std::memset(bytes, ' ', field.width);
      std::memcpy(bytes + (field.width - number.size()), number.data(), number.size());
      return 0;
    }
    case 'L': {
      char letter = logical_letter(value);
      if (letter == 0) return refuse_value(table, field, value, "is not a logical (T, F, Y, N or ?) for");
      if (field.width > 0) bytes[0] = letter;
      return 0;
    }
    case 'M':
      return set_memo_text(table, field, value);
    case 'D': {
      DateBytes date = date_bytes(table, field);
      if (text_to_date(date.stored, value) != 0) return refuse_value(table, field, value, "is not a date for");
      std::memcpy(bytes, date.stored, date.width);
      return 0;
    }
    default:
      set_error_text(table, "%s", kBadFieldTypeText);
      return 1;
  }
}

}  // namespace quillbox
