// Field values as text: what getfld gives for the bytes of a field in the
// record buffer, and what setfld stores there for a text. Neither touches a
// file. Failures put their words into the table's error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/table.h"
#include "table/dates.h"

namespace quillbox {

inline constexpr const char* kBadFieldTypeText = "Bad field type when getting field value";

// The field's value in the current record as text:
//   C and unknown letters  the field's bytes up to a NUL, blank-padded to the width
//   N, F                   the number: with decimals (or wider than 9) "%-*.*f",
//                          padded to width + 1; else the bare integer
//   D                      the date (stored form or the formatted form)
//   L                      the one letter
//   M (G, P in FoxPro)     the memo text
//   I, B, Y, T, V, ...     see table/foxpro_fields.h
//   a null FoxPro field    the empty text
// 0; 1 for a bad date or date and time (the text is then blanks).
int field_to_text(vellumData& table, const FieldDesc& field, std::string& text);

// field_to_text without a string, for the kinds most tables hold: a
// character field (or an unknown letter), a date, a logical, and a number
// stored in the shape printf gives it. The text goes to `out`, which has room
// for plain_text_room(field) bytes, NUL-terminated; its length, with `*rc`
// what field_to_text gives. kNotPlain, with nothing written, for every other
// field.
inline constexpr size_t kNotPlain = SIZE_MAX;
inline constexpr size_t kPlainTextRoomMost = 255 + 2;
inline size_t plain_text_room(const FieldDesc& field) {
  return field.width + size_t{2} > kDateTextSize ? field.width + size_t{2} : kDateTextSize;
}
size_t plain_field_text(vellumData& table, const FieldDesc& field, char* out, int* rc);

// The field holds no value in the current record: its null flag is set, or
// its bytes are those of no value: a blank (or '*'-filled) number, a blank
// date or date and time, a logical that is neither true nor false, a memo
// field naming no block.
bool field_holds_no_value(const vellumData& table, const FieldDesc& field);

// The field's text is binary data, not text: a FoxPro general or picture
// memo, a memo of a picture or object block, a varbinary field (Q).
bool field_holds_binary(const vellumData& table, const FieldDesc& field);

// Stores the text into the field:
//   C   left-justified, blank-padded, cut at the width
//   N, F a decimal number, rounded to the field's decimals, right-justified
//        (table/number_value.h); blanks empty the field
//   D   a calendar date, 00010101 to 99991231 (or the formatted form); 0 or
//        blanks empty the field
//   L   T/t/Y/y/1 store 'T', F/f/N/n/0 store 'F', ? stores '?', blanks a blank
//   M   the memo text (the memo layer keeps its block counts)
// 0; or 1 with the error text naming the value and the field, whose bytes
// stay as they were: a value the field can't take (not a number, a number
// that doesn't fit, not a date, not a logical), no memory for a memo text, or
// a type that takes no text.
[[nodiscard]] int text_to_field(vellumData& table, FieldDesc& field, const char* value);

}  // namespace quillbox
