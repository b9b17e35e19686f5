/*
 * Turns a CSV or JSON Lines file into a sequence of ImportRow values, so that the importer needn't
 * know the format. import_format picks the format, open_rows builds the matching reader, and the
 * caller repeats next() until it returns false. A bad format choice is thrown as UsageError, a
 * file that can't be opened comes back as a null pointer with a text, and bad content is thrown as
 * ImportError with its place.
 */
#include "import_rows.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "arguments.h"
#include "csv_reader.h"
#include "json_value.h"

namespace quillbox::tool {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ends_with(const std::string& text, const char* end) {
  size_t n = std::strlen(end);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // Only the text is put in lower case, so `end` must be given in lower case: "DATA.CSV" matches
    // ".csv".
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != end[i]) return false;
  }
  return true;
}

std::string row_place(uint64_t row, uint64_t line) {
  std::string place = "row " + std::to_string(row);
  if (line != row) place += " (line " + std::to_string(line) + ")";
  return place;
}

class CsvRows final : public RowReader {
 public:
  explicit CsvRows(File file) : file_(std::move(file)), csv_(file_.get()) {
    try {
      if (!csv_.next(columns_)) throw ImportError{"line 1", "the file has no header record naming the fields"};
    } catch (const CsvError& e) {
      throw ImportError{"line " + std::to_string(e.line), e.message};
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].empty()) throw ImportError{"line 1", "column " + std::to_string(i + 1) + " has no name"};
    }
  }

  bool next(ImportRow& row) override {
    std::vector<std::string> fields;
    try {
      if (!csv_.next(fields)) return false;
    } catch (const CsvError& e) {
      // The row that failed hasn't been counted yet, hence the + 1; the line is the one the error
      // names.
      throw ImportError{row_place(rows_ + 1, e.line), e.message};
    }
    row.number = ++rows_;
    row.line = csv_.line();
    // Cells are paired with columns by position, so a row that is too short or too long is refused
    // rather than shifted or padded.
    if (fields.size() != columns_.size()) {
      throw ImportError{row.place(), std::to_string(fields.size()) + " values, but the header names " +
                                       std::to_string(columns_.size()) + " fields"};
    }
    row.cells.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
      ImportCell cell{columns_[i], {}};
      // A quoted empty field ("") arrives here as an empty string too, and so also counts as no
      // value.
      if (!fields[i].empty()) cell.text = std::move(fields[i]);
      row.cells.push_back(std::move(cell));
    }
    return true;
  }

  uint64_t bytes_read() const override { return csv_.bytes_read(); }

 private:
  // Must stay declared before csv_: members are built in this order, and csv_ is given the pointer
  // that file_ owns.
  File file_;
  CsvReader csv_;
  std::vector<std::string> columns_;
  uint64_t rows_ = 0;
};

class JsonLines final : public RowReader {
 public:
  explicit JsonLines(File file) : file_(std::move(file)) {}

  bool next(ImportRow& row) override {
    std::string line;
    do {
      if (!read_line(line)) return false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
    } while (line.find_first_not_of(" \t") == std::string::npos);
    row.number = ++rows_;
    row.line = line_;
    JsonValue object;
    try {
      object = parse_json(line);
    } catch (const JsonError& e) {
      // The parser's offset counts from 0 and the message from 1.
      throw ImportError{row.place(), "not JSON at byte " + std::to_string(e.offset + 1) + ": " + e.message};
    }
    if (object.kind != JsonValue::Kind::object) throw ImportError{row.place(), "a line must hold a JSON object"};
    // The shape dump writes: the fields one level down.
    const JsonValue* fields = object.member("fields");
    // Only an object under "fields" marks the dumped shape. In {"fields":"x"} the name is an
    // ordinary column, and the outer object supplies the cells.
    if (fields != nullptr && fields->kind == JsonValue::Kind::object) {
      const JsonValue* deleted = object.member("deleted");
      if (deleted != nullptr && deleted->kind == JsonValue::Kind::boolean && deleted->boolean) {
        throw ImportError{row.place(), "a deleted record is not imported (dump with --deleted skip)"};
      }
    } else {
      fields = &object;
    }
    row.cells.clear();
    for (const auto& [name, value] : fields->members) row.cells.push_back({name, cell_text(row, name, value)});
    return true;
  }

  uint64_t bytes_read() const override { return bytes_read_; }

 private:
  bool read_line(std::string& line) {
    line.clear();
    int c;
    while ((c = getc_unlocked(file_.get())) != EOF) {
      ++bytes_read_;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
    // A last line without a line feed still counts; only an end of file with nothing before it
    // ends the rows.
    if (c == EOF && line.empty()) return false;
    ++line_;
    return true;
  }

  // A value as the text a field takes: strings as they are, numbers as
  // written, true and false as T and F; null is no value.
  static std::optional<std::string> cell_text(const ImportRow& row, const std::string& name,
                                              const JsonValue& value) {
    switch (value.kind) {
      case JsonValue::Kind::null: return std::nullopt;
      case JsonValue::Kind::boolean: return std::string(value.boolean ? "T" : "F");
      case JsonValue::Kind::number:
      case JsonValue::Kind::string: return value.text;
      default: throw ImportError{row.place() + ", field " + name, "a value must be text, a number, true, false or null"};
    }
  }

  File file_;
  uint64_t rows_ = 0;
  uint64_t line_ = 0;
  uint64_t bytes_read_ = 0;
};

}  // namespace

std::string ImportRow::place() const { return row_place(number, line); }

ImportFormat import_format(const std::string& option, const std::string& path) {
  if (option == "csv") return ImportFormat::csv;
  if (option == "jsonl") return ImportFormat::jsonl;
  // The option is compared exactly, so "CSV" is refused here and doesn't fall back on the file's
  // extension.
  if (!option.empty()) throw UsageError{"--format is csv or jsonl, not '" + option + "'"};
  if (ends_with(path, ".csv")) return ImportFormat::csv;
  if (ends_with(path, ".jsonl") || ends_with(path, ".ndjson") || ends_with(path, ".json")) {
    return ImportFormat::jsonl;
  }
  throw UsageError{"can't tell the format of " + path + " from its name: give --format csv or --format jsonl"};
}

std::unique_ptr<RowReader> open_rows(const std::string& path, ImportFormat format, std::string& problem) {
  // Binary mode keeps the bytes as stored, so bytes_read() matches the file's size and the readers
  // deal with CR LF themselves.
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    problem = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (format == ImportFormat::csv) return std::make_unique<CsvRows>(std::move(file));
  return std::make_unique<JsonLines>(std::move(file));
}

}  // namespace quillbox::tool
