// Field types of the FoxPro family (and a few of later dBASE versions) whose
// bytes are not text, and the null flags of Visual FoxPro. getfld gives them
// as text:
//   I, +    4 bytes: signed integer, little-endian             "-5000"
//   B       8 bytes in Visual FoxPro tables: IEEE double, little-endian
//   O       8 bytes: IEEE double, little-endian                the shortest text
//                                                              that reads back the same
//   Y       8 bytes: signed integer of ten-thousandths          "-12.3456"
//   T, @    8 bytes: Julian day number, then milliseconds since midnight,
//           both little-endian                                  "YYYYMMDDhhmmss", with
//           ".fff" behind when there are milliseconds; day 0 (or blanks): 14 blanks
//   V, Q    in FoxPro tables: the value, then fill; while the field's length bit
//           is set, the value is shorter than the field and the last byte holds
//           its length
// A field of another width than its type needs is carried as text.
//
// Nullable fields (descriptor flag 0x02) of a table with a _NullFlags field
// (type '0') are null while their bit in it is set.
#pragma once

#include <string>

#include "core/table.h"

namespace quillbox {

inline constexpr const char* kBadDateTimeText = "Bad date and time found";

// The field is one of the types above, in the width its type needs.
bool decodes_foxpro_field(const vellumData& table, const FieldDesc& field);

// The field's value as text (see above). 0; 1 for a date and time outside
// the years 1-9999 or a day longer than 24 hours (the text is then blanks and
// the error text says so).
int foxpro_field_to_text(vellumData& table, const FieldDesc& field, std::string& text);

// The field is nullable and its null bit is set in the current record.
bool null_flag_set(const vellumData& table, const FieldDesc& field);

// A T or @ field of the current record that holds no date: day 0, or blanks.
bool datetime_is_blank(const vellumData& table, const FieldDesc& field);

}  // namespace quillbox
