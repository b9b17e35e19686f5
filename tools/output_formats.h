// How `dump` shows records: aligned columns for a person, CSV, or JSON lines.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "table_session.h"

namespace quillbox::tool {

enum class DumpFormat { table, csv, jsonl };

// "table", "csv" or "jsonl"; a usage error for anything else.
DumpFormat parse_dump_format(const std::string& name);

struct DumpRecord {
  int32_t record_number;
  bool deleted;
  std::vector<std::string> values;  // as getfld gives them, in field order
};

class DumpWriter {
 public:
  virtual ~DumpWriter() = default;
  virtual void begin(const std::vector<FieldInfo>& fields) = 0;
  virtual void record(const DumpRecord& record) = 0;
};

std::unique_ptr<DumpWriter> make_dump_writer(DumpFormat format, std::FILE* out);

// Table text is one byte per character (latin-1 for these files): each byte
// above 0x7F becomes the Unicode character of the same number, in UTF-8.
std::string latin1_to_utf8(const std::string& bytes);

// The other way, for values given on the command line: UTF-8 text becomes
// one byte per character. False when it holds a character above U+00FF,
// which a table can't hold; text that is not UTF-8 is taken byte for byte.
bool utf8_to_latin1(const std::string& text, std::string& bytes);

// A JSON string literal, quotes included, of latin-1 text.
std::string json_string(const std::string& bytes);

// The text without its trailing blanks.
std::string trim_right(const std::string& text);

}  // namespace quillbox::tool
