// The methods getfld and setfld: a field of the current record as text, by
// the field's name (letter case aside), and getfld by the field's number.
#include <cstring>
#include <string>

#include "class/method_entry.h"
#include "class/methods.h"
#include "table/field_text.h"

namespace quillbox {
namespace {

inline constexpr const char* kUnknownFieldText = "Unknown field";

FieldDesc* field_named(vellumData* self, const char* field_name) {
  FieldDesc* field = field_name != nullptr ? find_field(*self, field_name) : nullptr;
  if (field == nullptr) set_error_text(*self, "%s", kUnknownFieldText);
  return field;
}

// The field's text straight into the caller's buffer, for the fields whose
// text plain_field_text makes (most fields): true, with the method's result
// in `*rc`. False, with nothing written, for the others.
bool plain_text_to(vellumData* self, const FieldDesc* field, char* value, int16_t* rc) {
  if (field == nullptr || value == nullptr) return false;
  int code = 0;
  if (plain_field_text(*self, *field, value, &code) == kNotPlain) return false;
  *rc = static_cast<int16_t>(code);
  return true;
}

// The field's value as text; 1 with the error text set when there is none.
int16_t field_value(vellumData* self, FieldDesc* field, std::string& text) {
  if (field == nullptr) return 1;
  return static_cast<int16_t>(field_to_text(*self, *field, text));
}

// The room the caller's buffer has by the contract of getfld (see
// methods.h), by the field's type letter: numbers and memos take the room
// their text needs, dates 9, logicals 2, every other letter width + 1. The
// FoxPro types whose text is longer than their bytes (I, Y, T, ...) and the
// FoxPro general and picture memos keep to the last rule here.
size_t contract_room(const FieldDesc& field, const std::string& text) {
  switch (field.type) {
    case 'M':
    case 'N':
    case 'F': return text.size() + 1;
    case 'D': return 9;
    case 'L': return 2;
    default: return size_t{field.width} + 1;
  }
}

}  // namespace

// The caller's buffer holds the field's longest text (see methods.h). A text
// that would not fit the room the contract gives is cut to it and refused
// with the size it needs (the sized form and getfld by number give it whole).
int16_t vellum_getfld(vellumData* self, const char* field_name, char* value) {
  VELLUM_METHOD_ENTRY(self, "getfld");
  FieldDesc* field = require_open(self) ? field_named(self, field_name) : nullptr;
  // The texts of most fields are within the room the contract gives.
  if (int16_t rc = 0; plain_text_to(self, field, value, &rc)) return rc;
  std::string& text = self->field_text;
  text.clear();
  int16_t rc = field_value(self, field, text);
  size_t room = field != nullptr ? contract_room(*field, text) : text.size() + 1;
  if (value == nullptr) return rc;
  if (text.size() + 1 > room) {
    std::memcpy(value, text.data(), room - 1);
    value[room - 1] = '\0';
    set_error_text(*self, kValueTooLongText, text.size() + 1);
    return 1;
  }
  std::memcpy(value, text.c_str(), text.size() + 1);
  return rc;
}

int16_t vellum_getfld_sized(vellumData* self, const char* field_name, char* value, size_t value_size) {
  if (self == nullptr) return VELLUM_NOT_CALLED;  // no object to read from, nor to hold an error text
  VELLUM_METHOD_ENTRY(self, "getfld");
  FieldDesc* field = require_open(self) ? field_named(self, field_name) : nullptr;
  // Most fields' texts go straight to a buffer with room for them.
  const bool room = field != nullptr && value_size >= plain_text_room(*field);
  if (int16_t rc = 0; room && plain_text_to(self, field, value, &rc)) return rc;
  std::string& text = self->field_text;
  text.clear();
  int16_t rc = field_value(self, field, text);
  if (value == nullptr || value_size == 0) {
    if (rc == 0) set_error_text(*self, kValueTooLongText, text.size() + 1);
    return 1;
  }
  size_t kept = text.size() < value_size ? text.size() : value_size - 1;
  std::memcpy(value, text.data(), kept);
  value[kept] = '\0';
  if (rc == 0 && kept < text.size()) {
    set_error_text(*self, kValueTooLongText, text.size() + 1);
    return 1;
  }
  return rc;
}

int16_t vellum_getfld_at(vellumData* self, int field_number, std::string& value) {
  VELLUM_METHOD_ENTRY(self, "getfld");
  value.clear();
  if (!require_open(self)) return 1;
  FieldDesc* field = field_at(*self, field_number);
  if (field == nullptr) set_error_text(*self, "%s", kUnknownFieldText);
  return field_value(self, field, value);
}

int16_t vellum_setfld(vellumData* self, const char* field_name, const char* value) {
  VELLUM_METHOD_ENTRY(self, "setfld");
  if (!require_open(self)) return 1;
  FieldDesc* field = field_named(self, field_name);
  if (field == nullptr) return 1;
  return static_cast<int16_t>(text_to_field(*self, *field, value != nullptr ? value : ""));
}

}  // namespace quillbox
