#include "table/foxpro_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/dbf_header.h"
#include "platform/coding.h"

namespace quillbox {
namespace {

constexpr uint32_t kFirstDay = 1721426;      // Julian day number of 0001-01-01
constexpr uint32_t kLastDay = 5373484;       // of 9999-12-31
constexpr uint32_t kMillisecondsPerDay = 86400000;

const uint8_t* field_bytes(const vellumData& table, const FieldDesc& field) {
  return table.record_buffer.data() + field.data;
}

bool is_foxpro_table(const vellumData& table) { return is_foxpro_family(table.header.version()); }

std::string double_text(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Ten-thousandths as a number with four decimals; the magnitude is taken
// unsigned, so the smallest value has one too.
std::string currency_text(int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%04llu", value < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000),
                static_cast<unsigned long long>(magnitude % 10000));
  return text;
}

struct CivilDate {
  int year, month, day;
};

// The Gregorian date of a Julian day number (days counted from noon,
// 1 January 4713 BC in the Julian calendar).
CivilDate civil_from_julian_day(uint32_t julian_day) {
  int64_t a = int64_t{julian_day} + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  return {static_cast<int>(100 * b + d - 4800 + m / 10), static_cast<int>(m + 3 - 12 * (m / 10)),
          static_cast<int>(e - (153 * m + 2) / 5 + 1)};
}

int datetime_text(vellumData& table, const FieldDesc& field, std::string& text) {
  text.assign(14, ' ');
  if (datetime_is_blank(table, field)) return 0;
  const uint8_t* bytes = field_bytes(table, field);
  uint32_t julian_day = get_u32(bytes);
  uint32_t milliseconds = get_u32(bytes + 4);
  if (julian_day < kFirstDay || julian_day > kLastDay || milliseconds >= kMillisecondsPerDay) {
    set_error_text(table, "%s", kBadDateTimeText);
    return 1;
  }
  CivilDate date = civil_from_julian_day(julian_day);
  uint32_t seconds = milliseconds / 1000;
  char shown[32];
  int length = std::snprintf(shown, sizeof shown, "%04d%02d%02d%02u%02u%02u", date.year, date.month, date.day,
                             seconds / 3600, seconds / 60 % 60, seconds % 60);
  if (milliseconds % 1000 != 0) {
    std::snprintf(shown + length, sizeof shown - length, ".%03u", milliseconds % 1000);
  }
  text = shown;
  return 0;
}

// V and Q: the value's own length, which the last byte gives while the
// field's length bit is set.
std::string varying_text(const vellumData& table, const FieldDesc& field) {
  const char* bytes = reinterpret_cast<const char*>(field_bytes(table, field));
  size_t length = field.width;
  if (field.length_bit >= 0 && table.null_flags_field >= 0) {
    const FieldDesc& flags = table.field_table[static_cast<size_t>(table.null_flags_field)];
    size_t byte = static_cast<size_t>(field.length_bit) / 8;
    bool shorter = byte < flags.width &&
                   (table.record_buffer[flags.data + byte] >> (field.length_bit % 8) & 1) != 0;
    if (shorter) length = std::min<size_t>(static_cast<uint8_t>(bytes[field.width - 1]), field.width - 1u);
  }
  return std::string(bytes, length);
}

}  // namespace

bool decodes_foxpro_field(const vellumData& table, const FieldDesc& field) {
  switch (field.type) {
    case 'I':
    case '+': return field.width == 4;
    case 'B': return field.width == 8 && is_visual_foxpro(table.header.version());
    case 'O':
    case 'Y':
    case 'T':
    case '@': return field.width == 8;
    case 'V':
    case 'Q': return field.width > 0 && is_foxpro_table(table);
    default: return false;
  }
}

int foxpro_field_to_text(vellumData& table, const FieldDesc& field, std::string& text) {
  const uint8_t* bytes = field_bytes(table, field);
  switch (field.type) {
    case 'I':
    case '+': text = std::to_string(static_cast<int32_t>(get_u32(bytes))); return 0;
    case 'B':
    case 'O': text = double_text(get_f64(bytes)); return 0;
    case 'Y': text = currency_text(static_cast<int64_t>(get_u64(bytes))); return 0;
    case 'T':
    case '@': return datetime_text(table, field, text);
    default: text = varying_text(table, field); return 0;
  }
}

bool null_flag_set(const vellumData& table, const FieldDesc& field) {
  if (field.null_bit < 0 || table.null_flags_field < 0) return false;
  const FieldDesc& flags = table.field_table[static_cast<size_t>(table.null_flags_field)];
  size_t byte = static_cast<size_t>(field.null_bit) / 8;
  return byte < flags.width && (table.record_buffer[flags.data + byte] >> (field.null_bit % 8) & 1) != 0;
}

bool datetime_is_blank(const vellumData& table, const FieldDesc& field) {
  const uint8_t* bytes = field_bytes(table, field);
  bool blanks = true;
  for (size_t i = 0; i < field.width; ++i) blanks = blanks && bytes[i] == ' ';
  return blanks || get_u32(bytes) == 0;
}

}  // namespace quillbox
