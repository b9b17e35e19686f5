// Records of a CSV file (RFC 4180): fields separated by commas, records by
// line ends (LF or CR LF); a field in double quotes may hold commas, line
// ends and doubled quotes (""), which stand for one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quillbox::tool {

// A CSV file that breaks the format: what and on which line.
struct CsvError {
  uint64_t line;
  std::string message;
};

class CsvReader {
 public:
  // Reads from `in`, which stays the caller's. A UTF-8 byte order mark at
  // the start is skipped.
  explicit CsvReader(std::FILE* in);

  // The next record's fields; false at the end of the file. Empty lines
  // hold no record and are passed over. Throws CsvError for a quote that is
  // never closed, or text between a closing quote and the next separator.
  bool next(std::vector<std::string>& fields);

  // The line the last record began on, from 1.
  uint64_t line() const { return record_line_; }
  // Bytes taken from the file so far.
  uint64_t bytes_read() const { return bytes_read_; }

 private:
  int get();
  void unget(int c);

  std::FILE* in_;
  uint64_t line_ = 1;
  uint64_t record_line_ = 0;
  uint64_t bytes_read_ = 0;
  std::string pending_;  // bytes read ahead and given back, the next one last
};

}  // namespace quillbox::tool
