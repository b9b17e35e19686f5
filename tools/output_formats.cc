#include "output_formats.h"

#include <algorithm>

#include "arguments.h"

namespace quillbox::tool {
namespace {

// Aligned columns: record number, a '*' for deleted records, then the fields,
// numbers to the right. Values are trimmed on the right, control characters
// shown as '?', and memo texts cut to one short line.
class TableWriter : public DumpWriter {
 public:
  explicit TableWriter(std::FILE* out) : out_(out) {}

  void begin(const std::vector<FieldInfo>& fields) override {
    fields_ = fields;
    std::vector<std::string> names{"#", " "};
    widths_ = {7, 1};
    right_ = {true, false};
    for (const FieldInfo& f : fields) {
      names.push_back(f.name);
      widths_.push_back(std::max<size_t>(f.name.size(), column_width(f)));
      right_.push_back(f.type == 'N' || f.type == 'F');
    }
    print_row(names);
  }

  void record(const DumpRecord& record) override {
    std::vector<std::string> cells{std::to_string(record.record_number), record.deleted ? "*" : " "};
    for (size_t i = 0; i < fields_.size(); ++i) cells.push_back(shown(record.values[i], widths_[i + 2]));
    print_row(cells);
  }

 private:
  static constexpr size_t kMemoColumn = 30;

  static size_t column_width(const FieldInfo& f) {
    switch (f.type) {
      case 'M': return kMemoColumn;
      case 'N':
      case 'F': return f.decimals != 0 || f.width > 9 ? f.width + 1 : f.width;
      default: return f.width;
    }
  }

  // The text as one line of at most `width` characters.
  static std::string shown(const std::string& value, size_t width) {
    std::string line = trim_right(value);
    size_t start = line.find_first_not_of(' ');
    line = start == std::string::npos ? std::string() : line.substr(start);
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (line.size() > width) line = line.substr(0, width - 3) + "...";
    return line;
  }

  void print_row(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      std::string padding(widths_[i] > cells[i].size() ? widths_[i] - cells[i].size() : 0, ' ');
      line += right_[i] ? padding + cells[i] : cells[i] + padding;
      if (i + 1 < cells.size()) line += ' ';
    }
    std::fprintf(out_, "%s\n", latin1_to_utf8(trim_right(line)).c_str());
  }

  std::FILE* out_;
  std::vector<FieldInfo> fields_;
  std::vector<size_t> widths_;
  std::vector<bool> right_;  // numbers align to the right
};

// RFC 4180: a header row of field names, CRLF line ends, a value quoted when
// it holds a comma, a quote or a line break; trailing blanks removed.
class CsvWriter : public DumpWriter {
 public:
  explicit CsvWriter(std::FILE* out) : out_(out) {}

  void begin(const std::vector<FieldInfo>& fields) override {
    std::vector<std::string> names;
    for (const FieldInfo& f : fields) names.push_back(f.name);
    print_row(names);
  }

  void record(const DumpRecord& record) override { print_row(record.values); }

 private:
  static std::string quoted(const std::string& value) {
    std::string text = trim_right(value);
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
    std::fprintf(out_, "%s\r\n", latin1_to_utf8(line).c_str());
  }

  std::FILE* out_;
};

// One JSON object per record: {"recno":N,"deleted":B,"fields":{"NAME":"value",...}},
// values exactly as getfld gives them.
class JsonLinesWriter : public DumpWriter {
 public:
  explicit JsonLinesWriter(std::FILE* out) : out_(out) {}

  void begin(const std::vector<FieldInfo>& fields) override { fields_ = fields; }

  void record(const DumpRecord& record) override {
    std::string line = "{\"recno\":" + std::to_string(record.record_number) +
                       ",\"deleted\":" + (record.deleted ? "true" : "false") + ",\"fields\":{";
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) line += ',';
      line += json_string(fields_[i].name) + ":" + json_string(record.values[i]);
    }
    line += "}}\n";
    std::fwrite(line.data(), 1, line.size(), out_);
  }

 private:
  std::FILE* out_;
  std::vector<FieldInfo> fields_;
};

}  // namespace

DumpFormat parse_dump_format(const std::string& name) {
  if (name == "table") return DumpFormat::table;
  if (name == "csv") return DumpFormat::csv;
  if (name == "jsonl") return DumpFormat::jsonl;
  throw UsageError{"unknown format '" + name + "': use table, csv or jsonl"};
}

std::unique_ptr<DumpWriter> make_dump_writer(DumpFormat format, std::FILE* out) {
  switch (format) {
    case DumpFormat::csv: return std::make_unique<CsvWriter>(out);
    case DumpFormat::jsonl: return std::make_unique<JsonLinesWriter>(out);
    default: return std::make_unique<TableWriter>(out);
  }
}

}  // namespace quillbox::tool
