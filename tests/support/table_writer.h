// Test-only: builds the bytes of a small .dbf table from fields and records,
// so tests can make exactly the table (or the damaged table) they need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillbox::test {

struct FieldSpec {
  std::string name;
  char type;
  uint8_t width;
  uint8_t decimals = 0;
  uint8_t flags = 0;  // descriptor byte 18 (FoxPro: 0x02 nullable, ...)
};

struct TableSpec {
  uint8_t version = 3;
  std::vector<FieldSpec> fields;
  // Each record: the deletion flag (' ' or '*') followed by every field's bytes;
  // use record() to build one from field values.
  std::vector<std::string> records;
  uint8_t production_mdx = 0;
  uint8_t code_page = 0;    // header byte 29
  size_t header_extra = 0;  // zero bytes behind the terminator (Visual FoxPro: 263)
  bool eof_marker = true;
};

// One record from field values, each padded with blanks (or cut) to its width.
std::string record(const TableSpec& spec, const std::vector<std::string>& values,
                   char deletion_flag = ' ');

std::vector<uint8_t> table_bytes(const TableSpec& spec);
void write_table(const std::string& path, const TableSpec& spec);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace quillbox::test
