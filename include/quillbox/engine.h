// The table engine beneath the `vellum` class: what it offers besides the nine
// methods. Its operations work on a table's instance data (`vellumData`),
// which the runtime binding hands out for each object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillbox {

struct vellumData;

// ---- Record filter ---------------------------------------------------------
// A record read that does not pass the filter reports -1 to the engine's own
// walks (index builds skip such records). The class's methods ignore it.

struct FilterCondition {
  enum OperandKind : uint8_t { text = 0, expression = 1, field = 3, quoted = 5 };
  enum Operator : uint8_t { less = 1, less_equal = 2, equal = 3, greater = 4,
                            greater_equal = 5, not_equal = 6 };
  uint8_t left_kind = text;
  std::string left;        // a field's name, a quoted literal ('SMITH'), or plain text
  uint8_t op = equal;
  uint8_t right_kind = text;
  std::string right;
  uint32_t connector = 0;  // '&' joins with the next condition by AND, anything else by OR
};

// Sets the table's filter; an empty list turns filtering off.
void set_record_filter(vellumData& table, std::vector<FilterCondition> conditions);

// ---- Date display -----------------------------------------------------------
// Date fields store YYYYMMDD. By default getfld gives and setfld takes those
// eight characters. With `date_style` nonzero and `date_order` one of the
// orders below, they use the form "MM/DD/YY", "DD/MM/YY" or "YY/MM/DD"
// instead; a two-digit year given to setfld lies in 1900-1999. Any other
// order keeps the eight characters. One setting for the whole process.

inline constexpr int32_t kDateOrderMonthDayYear = 1;
inline constexpr int32_t kDateOrderDayMonthYear = 2;
inline constexpr int32_t kDateOrderYearMonthDay = 3;
extern int32_t date_style;  // default 0: the stored form
extern int32_t date_order;  // default 0

// ---- Opening a table for reading only ----------------------------------------
// For work that only looks at a table: the files are opened for reading
// (sharing with everyone), so a file its user may only read opens too, and
// nothing is ever written to them: `write` and `update` refuse, and closing
// writes no header. `read`, `go_to` and `getfld` work as after `open`.
// Result as `open`'s: 0; the operating system's code when the table file can't
// be opened ("Error will opening file %d"); or the header read's code. A
// production index that can't be opened leaves its warning in the error text.
int open_table_read_only(vellumData& table, const char* file_name);

// Closes a table opened by open_table_read_only (or by `open`, whose header is
// then written back as `close` does) and releases its buffers.
void close_table_read_only(vellumData& table);

// ---- Creating a table ---------------------------------------------------------
// A new, empty dBASE III table (version 3, today's date, no records) with the
// given fields. Names: 1 to 10 letters, digits or '_', starting with a letter,
// each used once (letter case aside); stored in upper case. Types and widths:
//   C character  width 1-254     N numeric, F float  width 1-20, decimals 0-15
//   D date       width 8         L logical           width 1
// (decimals of N and F leave room for the point and a digit: width >= decimals + 2.)
// Memo fields are not offered yet.

struct NewField {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// Empty when the fields make a valid table; otherwise what is wrong, in words.
std::string check_new_fields(const std::vector<NewField>& fields);

// Creates the table file; an existing file is never replaced. 0, or a code:
// the fields are refused (kNewFieldsRefused), the operating system's code of
// the failed create (80: the file exists), or a write's code. `problem`
// receives the reason in words.
inline constexpr int kNewFieldsRefused = 1;
int create_table(const char* file_name, const std::vector<NewField>& fields, std::string& problem);

// ---- Looking at an open table -------------------------------------------------

struct FieldLayout {
  std::string name;
  char type;      // 'C', 'N', 'F', 'D', 'L', 'M', or another letter carried as text
  int width;
  int decimals;
};

struct TableLayout {
  int version;               // header byte 0
  int year, month, day;      // date of the last update, as stored (year byte + 1900)
  uint32_t record_count;
  int header_length;
  int record_length;
  int memo_layout;           // 0: 512-byte blocks, 1: block headers
  bool memo_file_open;       // the table has memo fields and its memo file is open
  std::vector<FieldLayout> fields;
};

TableLayout table_layout(const vellumData& table);
// The current record number: 0 before the first record.
int32_t current_record_number(const vellumData& table);
// The current record carries the deletion flag '*'.
bool current_record_deleted(const vellumData& table);

// getfld with the size of the value buffer: never writes past `value_size`
// bytes. A text that does not fit is cut (and NUL-terminated) and the result
// is 1 with kValueTooLongText, filled with the size needed, in the error text.
inline constexpr const char* kValueTooLongText = "Field value needs a buffer of %zu bytes";
int16_t vellum_getfld_sized(vellumData* self, const char* field_name, char* value, size_t value_size);

// ---- Messages ---------------------------------------------------------------------
// The lower layers print their messages on standard output. A program that
// keeps standard output for itself can take them instead; nullptr restores
// standard output.
using MessageHandler = void (*)(const char* text, size_t length);
void set_message_handler(MessageHandler handler);

}  // namespace quillbox
