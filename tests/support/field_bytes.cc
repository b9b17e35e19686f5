#include "support/field_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include <quillbox/engine.h>

namespace quillbox::test {

void put_field(vellumData& table, const char* name, const std::string& value) {
  FieldDesc* field = find_field(table, name);
  ASSERT_NE(field, nullptr) << name;
  std::string text = value.substr(0, field->width);
  std::string padding(field->width - text.size(), ' ');
  text = field->type == 'N' ? padding + text : text + padding;
  std::memcpy(table.record_buffer.data() + field->data, text.data(), field->width);
}

std::string field_bytes(vellumData& table, const char* name) {
  FieldDesc* field = find_field(table, name);
  if (!field) return {};
  return std::string(reinterpret_cast<const char*>(table.record_buffer.data()) + field->data, field->width);
}

std::string field_text(vellumData& table, const char* name) {
  const FieldDesc* field = find_field(table, name);
  std::string value;
  if (!field || vellum_getfld_at(&table, static_cast<int>(field - table.field_table.data()) + 1, value) != 0) {
    return "?";
  }
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

}  // namespace quillbox::test
