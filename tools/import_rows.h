// The rows of a file to import: CSV whose first record names the fields, or
// JSON Lines, one object per line whose members are fields. The object
// `quillbox dump --format jsonl` writes ({"recno":..,"deleted":..,"fields":
// {...}}) is taken too: its fields are those of "fields".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbox::tool {

enum class ImportFormat { csv, jsonl };

// --format csv|jsonl, else the file's extension: .csv, or .jsonl, .ndjson and
// .json; a usage error when neither says.
ImportFormat import_format(const std::string& option, const std::string& path);

struct ImportCell {
  std::string column;               // the field's name, UTF-8
  std::optional<std::string> text;  // UTF-8; none: no value (an empty CSV field, null)
};

struct ImportRow {
  uint64_t number = 0;  // from 1, in file order; a CSV's header record is not a row
  uint64_t line = 0;    // the file's line it starts on
  std::vector<ImportCell> cells;

  // "row 7" or "row 7 (line 9)", for messages: made only when one is told.
  std::string place() const;
};

// A file that breaks its format, or a row that can't be imported as it stands.
struct ImportError {
  std::string place;
  std::string message;
};

class RowReader {
 public:
  virtual ~RowReader() = default;
  // The next row; false at the end. Throws ImportError.
  virtual bool next(ImportRow& row) = 0;
  // How far the file has been read, in bytes.
  virtual uint64_t bytes_read() const = 0;
};

// Opens the file and reads what comes before the rows (a CSV's header
// record). nullptr with `problem` set when the file can't be read; throws
// ImportError for a bad header.
std::unique_ptr<RowReader> open_rows(const std::string& path, ImportFormat format,
                                     std::string& problem);

}  // namespace quillbox::tool
