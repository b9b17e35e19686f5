// How `dump` shows records: aligned columns for a person, CSV, or JSON lines;
// each value as getfld gives it or, with --typed, as a typed value.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "table_session.h"
#include "typed_values.h"

namespace quillbox::tool {

enum class DumpFormat { table, csv, jsonl };

// "table", "csv" or "jsonl"; a usage error for anything else.
DumpFormat parse_dump_format(const std::string& name);

struct DumpColumn {
  std::string name;  // UTF-8; unique among the columns (see unique_column_names)
  FieldInfo field;
  ValueKind kind;
};

struct DumpRecord {
  int32_t record_number;
  bool deleted;
  std::vector<DumpValue> values;  // in column order
};

struct DumpOptions {
  DumpFormat format = DumpFormat::table;
  bool typed = false;           // csv and jsonl: typed values
  bool deleted_column = false;  // csv: a last column _deleted, true or false
};

class DumpWriter {
 public:
  virtual ~DumpWriter() = default;
  virtual void begin(const std::vector<DumpColumn>& columns) = 0;
  virtual void record(const DumpRecord& record) = 0;
};

std::unique_ptr<DumpWriter> make_dump_writer(const DumpOptions& options, std::FILE* out);

// Names for the columns of csv and jsonl: each field's own, and for a name
// that came before (letter case aside) the name with _2, _3, ... (or the
// next number free).
std::vector<std::string> unique_column_names(const std::vector<std::string>& names);

// A JSON string literal, quotes included, of UTF-8 text.
std::string json_string(const std::string& text);

// The text without its trailing blanks.
std::string trim_right(const std::string& text);

// UTF-8 text fit for a terminal: control characters (C0, DEL, C1) as
// escapes: \n, \r, \t, \xHH, \u0085; everything else as it is.
std::string escape_controls(const std::string& text);

}  // namespace quillbox::tool
