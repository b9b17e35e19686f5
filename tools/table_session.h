// The tool's one seam to the library: open a table, move through it, read and
// change fields, create tables. The nine methods are called through the
// class's binding to the object runtime; the rest through the engine's public
// header, on the object's instance data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <quillbox/engine.h>
#include <quillbox/vellum.hpp>

namespace quillbox::tool {

// What a library call left: code 0 is success, with perhaps a warning in text;
// any other code is a refusal, and text says why when the library said.
struct Outcome {
  int code = 0;
  std::string text;
  bool ok() const { return code == 0; }
};

struct FieldInfo {
  std::string name;  // as stored, in the table's code page
  char type;
  int width;
  int decimals;
  bool memo = false;  // the value lives in the memo file
};

struct TableInfo {
  int version;
  int year, month, day;  // of the last update, as stored (year byte + 1900)
  uint32_t record_count;         // the records the file holds, at most the header's count
  uint32_t header_record_count;  // the count in the file's header
  int header_length;
  int record_length;
  int code_page;         // header byte 29: the language driver; 0 names none
  bool has_memo_fields;
  int memo_layout;       // 0: 512-byte blocks, 1: block headers, 2: FoxPro .fpt
  bool memo_file_open;
  int memo_block_size;   // when the memo file is open
  int64_t memo_file_size;
};

// The memo file a new table with memo fields gets.
struct MemoFileChoice {
  int layout = 0;  // 0: 512-byte blocks (dBASE III), 1: block headers (dBASE IV)
  int block_size = 512;
};

struct TagSummary {
  std::string name;
  std::string expression;
  char key_type;  // 'C' character, 'N' numeric
  bool unique;
};

// A key file's anchor.
struct KeyFileSummary {
  std::string expression;  // in the table's code page
  char key_type;           // 'C' character, 'N' numeric
  int key_length;
  int entry_size;
  int keys_per_page;
  bool unique;
  uint32_t root_page;      // 0: no page yet
  uint32_t next_free_page;
  uint64_t file_size;
};

enum class Access { read_only, read_write };

// One problem a check found: in which file, where in it, what.
struct Problem {
  std::string file;
  std::string place;
  std::string what;
};

struct CheckOutcome {
  std::vector<Problem> problems;  // empty: all sound
  uint32_t records = 0;
  uint32_t memo_texts = 0;
  uint32_t tags = 0;
  uint64_t entries = 0;
};

// The library prints its lower layers' messages on standard output; the tool
// keeps standard output for its data and sends them to standard error.
void route_library_messages_to_stderr();

class TableSession {
 public:
  TableSession();
  ~TableSession();
  TableSession(const TableSession&) = delete;
  TableSession& operator=(const TableSession&) = delete;

  // `bulk`: the table's files are flushed once, at close, instead of at
  // every write (see bulk mode in quillbox/engine.h).
  Outcome open(const std::string& path, Access access, bool bulk = false);
  // Closes the table; a change that could not be put on the disk is a refusal.
  Outcome close();

  TableInfo info() const;
  std::vector<FieldInfo> fields() const;

  // Steps to the next record; false at the end.
  bool read();
  // From now on read() takes records many at a time, as a walk over the
  // whole table may (see sequential scans in quillbox/engine.h).
  void read_ahead();
  Outcome go_to(int32_t record_number);
  int32_t record_number() const;
  bool deleted() const;  // the current record carries the deletion flag

  // getfld by name (the first field of that name) and by number (from 1).
  Outcome get(const std::string& field, std::string& value);
  Outcome get(int field_number, std::string& value);
  // What the field's text stands for in the current record.
  bool is_null(int field_number);
  bool is_binary(int field_number);
  Outcome set(const std::string& field, const std::string& value);
  // Every field blank, as a new record starts.
  void blank();
  Outcome write();
  Outcome update();

  // `code_page`: the language driver byte for header byte 29.
  static Outcome create(const std::string& path, const std::vector<FieldInfo>& fields,
                        const MemoFileChoice& memo, uint8_t code_page);

  // The tags of the table's open .mdx files.
  std::vector<TagSummary> tags() const;
  // The record numbers of a tag's entries in key order; false when the table
  // has no tag of that name.
  bool tag_order(const std::string& tag, std::vector<int32_t>& records);
  // The keys of a tag's entries, in key order, as tag_entries gives them;
  // false when the table has no tag of that name.
  bool tag_keys(const std::string& tag, std::vector<std::string>& keys);
  // The key the tag takes for the record as it now stands; false when the
  // table has no such tag or its keys are not built here.
  bool record_key(const std::string& tag, std::string& key) const;
  // Adds a tag and builds it, first creating the table's production .mdx
  // (and marking the table header) when the table has none open.
  Outcome create_tag(const std::string& name, const std::string& expression, bool unique);
  // Removes a tag of the table's open .mdx files.
  Outcome delete_tag(const std::string& name);
  // Builds every index of the table anew from its records.
  Outcome rebuild_indexes();

  // Locks the current record's bytes against other programs until
  // unlock_record or close; refused when another program holds them.
  Outcome lock_record();
  void unlock_record();

  // Reads the table and its companion files and says what is wrong with them.
  static CheckOutcome check(const std::string& path);

  // Opens key files (.ndx) into the table's indexes: from then on moves
  // position them and writes keep them current. Stops at the first that
  // can't be opened.
  Outcome open_key_files(const std::vector<std::string>& paths);
  // The anchor of a key file that open_key_files opened.
  KeyFileSummary key_file(const std::string& path);
  // The record numbers of its entries in key order.
  std::vector<int32_t> key_order(const std::string& path);
  // Creates a key file over the expression and builds it from every record.
  Outcome define_key_file(const std::string& path, const std::string& expression, bool unique);

 private:
  Outcome outcome(int code);
  Vellum object_;
  std::map<std::string, KeyFileId> key_files_;  // by the path they were opened with
};

}  // namespace quillbox::tool
