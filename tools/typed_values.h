// Field values as the dump has them, and as --typed shows them: numbers as
// numbers, logicals as true and false, dates and datetimes in ISO 8601, null
// for a field without a value.
#pragma once

#include <string>

#include "table_session.h"

namespace quillbox::tool {

struct DumpValue {
  std::string text;     // getfld's text in UTF-8; for binary data the bytes as stored
  bool null = false;    // the field holds no value (blank number or date, FoxPro null, ...)
  bool binary = false;  // binary data: a general or picture memo, a varbinary field
};

// What a field's text means, by its type.
enum class ValueKind {
  text,         // M, V and others: the text as it is
  padded_text,  // C: trailing blanks are padding
  number,       // N, F, I, +, Y, O; B in Visual FoxPro tables
  logical,      // L
  date,         // D: YYYYMMDD
  datetime,     // T, @: YYYYMMDDhhmmss[.fff]
};
ValueKind value_kind(const FieldInfo& field, int table_version);

struct TypedValue {
  enum class Kind { null, number, boolean, string };
  Kind kind;
  std::string text;  // a JSON number, "true"/"false", or the string's UTF-8 text
};

// The typed form of a value:
//   null                          null
//   binary data                   its bytes in base64
//   number                        the number; text that is no JSON number stays a string
//   logical                       T/t/Y/y true, F/f/N/n false, anything else null
//   date, datetime                YYYY-MM-DD, YYYY-MM-DDThh:mm:ss[.fff]
//   padded_text                   trailing blanks removed
//   text                          whole
TypedValue typed_value(ValueKind kind, const DumpValue& value);

// The bytes in base64 (RFC 4648, with padding).
std::string base64(const std::string& bytes);

}  // namespace quillbox::tool
