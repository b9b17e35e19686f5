/*
 * Splits a byte stream into CSV records in one forward pass, keeping only the current record.
 * next() draws bytes through get(), which serves what unget() gave back before it reads the file.
 * line_ counts line feeds as they are consumed, those inside quotes too, and record_line_ keeps
 * its value from the record's start.
 */
#include "csv_reader.h"

namespace quillbox::tool {

CsvReader::CsvReader(std::FILE* in) : in_(in) {
  std::string start;
  for (int i = 0; i < 3; ++i) {
    int c = get();
    if (c == EOF) break;
    start.push_back(static_cast<char>(c));
  }
  if (start == "\xEF\xBB\xBF") return;
  for (auto it = start.rbegin(); it != start.rend(); ++it) unget(static_cast<unsigned char>(*it));
}

int CsvReader::get() {
  if (!pending_.empty()) {
    int c = static_cast<unsigned char>(pending_.back());
    pending_.pop_back();
    return c;
  }
  int c = getc_unlocked(in_);
  if (c != EOF) ++bytes_read_;
  return c;
}

void CsvReader::unget(int c) {
  if (c != EOF) pending_.push_back(static_cast<char>(c));
}

bool CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  int c = get();
  while (c == '\n' || c == '\r') {  // empty lines
    if (c == '\n') ++line_;
    c = get();
  }
  if (c == EOF) return false;
  record_line_ = line_;
  std::string field;
  for (;;) {
    if (c == '"' && field.empty()) {
      // A quoted field runs to the quote that no second quote follows.
      for (;;) {
        c = get();
        if (c == EOF) throw CsvError{record_line_, "a quoted field is never closed"};
        if (c == '\n') ++line_;
        if (c == '"') {
          c = get();
          // A second quote falls through and is stored once, so "a""b" yields a"b; otherwise c is
          // already the byte after the field.
          if (c != '"') break;
        }
        field.push_back(static_cast<char>(c));
      }
      if (c != ',' && c != '\n' && c != '\r' && c != EOF) {
        throw CsvError{line_, "text follows a closing quote"};
      }
    } else {
      while (c != ',' && c != '\n' && c != '\r' && c != EOF) {
        field.push_back(static_cast<char>(c));
        c = get();
      }
    }
    fields.push_back(std::move(field));
    field.clear();
    if (c == ',') {
      c = get();
      continue;
    }
    if (c == '\r') {
      c = get();
      if (c != '\n') unget(c);
    }
    if (c == '\n') ++line_;
    return true;
  }
}

}  // namespace quillbox::tool
