// The methods getfld and setfld: a field of the current record as text, by
// the field's name (letter case aside).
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

// The field's value as text; 1 with the error text set when there is none.
int16_t field_value(vellumData* self, const char* field_name, std::string& text) {
  if (!require_open(self)) return 1;
  FieldDesc* field = field_named(self, field_name);
  if (field == nullptr) return 1;
  return static_cast<int16_t>(field_to_text(*self, *field, text));
}

}  // namespace

// The caller's buffer holds the field's longest text (see methods.h).
int16_t vellum_getfld(vellumData* self, const char* field_name, char* value) {
  VELLUM_METHOD_ENTRY(self, "getfld");
  std::string text;
  int16_t rc = field_value(self, field_name, text);
  if (value != nullptr) std::memcpy(value, text.c_str(), text.size() + 1);
  return rc;
}

int16_t vellum_getfld_sized(vellumData* self, const char* field_name, char* value, size_t value_size) {
  if (self == nullptr) return VELLUM_NOT_CALLED;  // no object to read from, nor to hold an error text
  VELLUM_METHOD_ENTRY(self, "getfld");
  std::string text;
  int16_t rc = field_value(self, field_name, text);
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

int16_t vellum_setfld(vellumData* self, const char* field_name, const char* value) {
  VELLUM_METHOD_ENTRY(self, "setfld");
  if (!require_open(self)) return 1;
  FieldDesc* field = field_named(self, field_name);
  if (field == nullptr) return 1;
  return static_cast<int16_t>(text_to_field(*self, *field, value != nullptr ? value : ""));
}

}  // namespace quillbox
