// Test-only: puts a value straight into the record buffer's bytes of a field,
// as a stored record holds it (character values left-aligned, numbers
// right-aligned, both padded with blanks), and reads a field back.
#pragma once

#include <string>

#include "core/table.h"

namespace quillbox::test {

void put_field(vellumData& table, const char* name, const std::string& value);
std::string field_bytes(vellumData& table, const char* name);
// The field's text as getfld gives it (memo texts whole), trailing blanks
// removed; "?" when getfld refuses.
std::string field_text(vellumData& table, const char* name);

}  // namespace quillbox::test
