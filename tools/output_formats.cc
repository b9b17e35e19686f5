#include "output_formats.h"

#include <algorithm>
#include <strings.h>

#include "arguments.h"

namespace quillbox::tool {
namespace {

// Characters (code points) in UTF-8 text.
size_t display_width(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `width` characters of UTF-8 text.
std::string first_characters(const std::string& text, size_t width) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == width) return text.substr(0, i);
  }
  return text;
}

// Aligned columns: record number, a '*' for deleted records, then the fields,
// numbers to the right. Values are trimmed, control characters escaped,
// binary data shown by its size, and long texts cut to one short line.
class TableWriter : public DumpWriter {
 public:
  explicit TableWriter(std::FILE* out) : out_(out) {}

  void begin(const std::vector<DumpColumn>& columns) override {
    std::vector<std::string> names{"#", " "};
    widths_ = {7, 1};
    right_ = {true, false};
    for (const DumpColumn& c : columns) {
      names.push_back(escape_controls(c.name));
      widths_.push_back(std::max(display_width(names.back()), column_width(c.field)));
      right_.push_back(c.kind == ValueKind::number);
    }
    print_row(names);
  }

  void record(const DumpRecord& record) override {
    std::vector<std::string> cells{std::to_string(record.record_number), record.deleted ? "*" : " "};
    for (size_t i = 0; i < record.values.size(); ++i) cells.push_back(shown(record.values[i], widths_[i + 2]));
    print_row(cells);
  }

 private:
  static constexpr size_t kLongColumn = 30;

  static size_t column_width(const FieldInfo& f) {
    if (f.memo) return kLongColumn;
    switch (f.type) {
      case 'N':
      case 'F': return f.decimals != 0 || f.width > 9 ? f.width + 1 : f.width;
      case 'I':
      case '+': return 11;
      case 'B':
      case 'O':
      case 'Y': return 20;
      case 'T':
      case '@': return 18;
      default: return f.width;
    }
  }

  // The value as one line of at most `width` characters.
  static std::string shown(const DumpValue& value, size_t width) {
    std::string line = !value.binary ? trim_right(value.text)
                       : value.null  ? std::string()
                                     : "(" + std::to_string(value.text.size()) + " bytes)";
    size_t start = line.find_first_not_of(' ');
    line = escape_controls(start == std::string::npos ? std::string() : line.substr(start));
    if (display_width(line) > width) line = first_characters(line, width - 3) + "...";
    return line;
  }

  void print_row(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      size_t shown_width = display_width(cells[i]);
      std::string padding(widths_[i] > shown_width ? widths_[i] - shown_width : 0, ' ');
      line += right_[i] ? padding + cells[i] : cells[i] + padding;
      if (i + 1 < cells.size()) line += ' ';
    }
    std::fprintf(out_, "%s\n", trim_right(line).c_str());
  }

  std::FILE* out_;
  std::vector<size_t> widths_;
  std::vector<bool> right_;  // numbers align to the right
};

// Values as they are written out: getfld's text (binary data in base64), or
// typed values.
class ValueShaper {
 public:
  explicit ValueShaper(bool typed) : typed_(typed) {}
  TypedValue shape(const DumpColumn& column, const DumpValue& value) const {
    if (typed_) return typed_value(column.kind, value);
    return {TypedValue::Kind::string, value.binary ? base64(value.text) : value.text};
  }

 private:
  bool typed_;
};

// RFC 4180: a header row of column names, CRLF line ends, a value quoted when
// it holds a comma, a quote or a line break; trailing blanks removed from
// getfld's texts. A typed null is an empty cell.
class CsvWriter : public DumpWriter {
 public:
  CsvWriter(std::FILE* out, const DumpOptions& options)
      : out_(out), shaper_(options.typed), typed_(options.typed), deleted_column_(options.deleted_column) {}

  void begin(const std::vector<DumpColumn>& columns) override {
    columns_ = columns;
    std::vector<std::string> names;
    for (const DumpColumn& c : columns) names.push_back(c.name);
    if (deleted_column_) names.push_back("_deleted");
    print_row(names);
  }

  void record(const DumpRecord& record) override {
    std::vector<std::string> cells;
    for (size_t i = 0; i < columns_.size(); ++i) {
      TypedValue value = shaper_.shape(columns_[i], record.values[i]);
      // Typed values come trimmed as their kind wants (memo texts whole).
      if (!typed_) value.text = trim_right(value.text);
      cells.push_back(value.kind == TypedValue::Kind::null ? std::string() : value.text);
    }
    if (deleted_column_) cells.push_back(record.deleted ? "true" : "false");
    print_row(cells);
  }

 private:
  static std::string quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }

  void print_row(const std::vector<std::string>& values) {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line += ',';
      line += quoted(values[i]);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out_);
  }

  std::FILE* out_;
  ValueShaper shaper_;
  bool typed_;
  bool deleted_column_;
  std::vector<DumpColumn> columns_;
};

// One JSON object per record: {"recno":N,"deleted":B,"fields":{"NAME":value,...}},
// values exactly as getfld gives them, or typed.
class JsonLinesWriter : public DumpWriter {
 public:
  JsonLinesWriter(std::FILE* out, const DumpOptions& options) : out_(out), shaper_(options.typed) {}

  void begin(const std::vector<DumpColumn>& columns) override { columns_ = columns; }

  void record(const DumpRecord& record) override {
    std::string line = "{\"recno\":" + std::to_string(record.record_number) +
                       ",\"deleted\":" + (record.deleted ? "true" : "false") + ",\"fields\":{";
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) line += ',';
      TypedValue value = shaper_.shape(columns_[i], record.values[i]);
      line += json_string(columns_[i].name) + ":" +
              (value.kind == TypedValue::Kind::string ? json_string(value.text) : value.text);
    }
    line += "}}\n";
    std::fwrite(line.data(), 1, line.size(), out_);
  }

 private:
  std::FILE* out_;
  ValueShaper shaper_;
  std::vector<DumpColumn> columns_;
};

}  // namespace

DumpFormat parse_dump_format(const std::string& name) {
  if (name == "table") return DumpFormat::table;
  if (name == "csv") return DumpFormat::csv;
  if (name == "jsonl") return DumpFormat::jsonl;
  throw UsageError{"unknown format '" + name + "': use table, csv or jsonl"};
}

std::unique_ptr<DumpWriter> make_dump_writer(const DumpOptions& options, std::FILE* out) {
  switch (options.format) {
    case DumpFormat::csv: return std::make_unique<CsvWriter>(out, options);
    case DumpFormat::jsonl: return std::make_unique<JsonLinesWriter>(out, options);
    default: return std::make_unique<TableWriter>(out);
  }
}

std::vector<std::string> unique_column_names(const std::vector<std::string>& names) {
  std::vector<std::string> unique;
  auto taken = [&](const std::string& name) {
    return std::any_of(unique.begin(), unique.end(),
                       [&](const std::string& u) { return strcasecmp(u.c_str(), name.c_str()) == 0; });
  };
  for (const std::string& name : names) {
    std::string candidate = name;
    for (int n = 2; taken(candidate); ++n) candidate = name + "_" + std::to_string(n);
    unique.push_back(candidate);
  }
  return unique;
}

}  // namespace quillbox::tool
