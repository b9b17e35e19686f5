// The table engine beneath the `vellum` class: what it offers besides the nine
// methods. Its operations work on a table's instance data (`vellumData`),
// which the runtime binding hands out for each object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <quillbox/result_codes.h>

namespace quillbox {

struct vellumData;
struct FieldDesc;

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
// production index that can't be opened leaves its warning in the error text,
// and so does a header that counts more records than the file holds (the
// table then has the records the file holds).
int open_table_read_only(vellumData& table, const char* file_name);

// Closes a table opened by open_table_read_only (or by `open`, whose header is
// then written back as `close` does) and releases its buffers. 0, or the
// header write's code with the error text naming the table file.
int close_table_read_only(vellumData& table);

// ---- Creating a table ---------------------------------------------------------
// A new, empty dBASE III table (version 3, today's date, no records) with the
// given fields. Names: 1 to 10 letters, digits or '_', starting with a letter,
// each used once (letter case aside); stored in upper case. Types and widths:
//   C character  width 1-254     N numeric, F float  width 1-20, decimals 0-15
//   D date       width 8         L logical           width 1
//   M memo       width 10
// (decimals of N and F leave room for the point and a digit: width >= decimals + 2.)
// A table with memo fields gets an empty memo file beside it (see "Memo
// files" below) and the version byte of its layout: 0x83 or 0x8B.

struct NewField {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// Empty when the fields make a valid table; otherwise what is wrong, in words.
std::string check_new_fields(const std::vector<NewField>& fields);

// Memo file layouts (see "Memo files" below).
inline constexpr uint8_t kMemoLayout512 = 0;     // dBASE III: 512-byte blocks, 1A 1A ends a text
inline constexpr uint8_t kMemoLayoutBlocks = 1;  // dBASE IV: block headers, free-run chain

// The memo file of a new table with memo fields: its layout, and for layout 1
// its block size (a nonzero multiple of 512).
struct NewMemoFile {
  uint8_t layout = kMemoLayout512;
  uint16_t block_size = 512;
};

// Creates the table file; an existing file is never replaced. 0, or a code:
// the fields or the memo block size are refused (kNewFieldsRefused), the
// operating system's code of the failed create (kFileExists: the file
// exists), or a write's code; kMemoFileFailed when the memo file can't be
// made. `problem` receives the reason in words. (Codes: result_codes.h.) A
// create that fails half-way deletes the files it made.
[[nodiscard]] int create_table(const char* file_name, const std::vector<NewField>& fields, std::string& problem,
                 const NewMemoFile& memo = {});

// ---- Memo files --------------------------------------------------------------
// A table of version 0x83 keeps its memo texts in a memo file of 512-byte
// blocks (layout 0), one of version 0x8B in a memo file with block headers and
// a chain of free runs (layout 1). The memo file lies beside the table, named
// like it with the last character replaced by 't' (PEOPLE.DBF: PEOPLE.DBt).
// The open also finds it with its extension in upper or lower case
// (PEOPLE.DBT, PEOPLE.dbt), and for a table reached through a symbolic link,
// beside the link's target; a new memo file takes the letter case of the
// table's extension (PEOPLE.DBT). The production index is found and named the
// same way (PEOPLE.mdx, PEOPLE.MDX).

// The memo file's name for a table file's name, as the format gives it.
std::string memo_file_name(const std::string& table_file_name);

// Creates an empty memo file; an existing file is never replaced, and one
// whose header can't be written is deleted again. Its header
// block names block 1 as the next free one, and in layout 1 gives the block
// size (a nonzero multiple of 512, at most 65024; layout 0 ignores it).
// 0; kMemoFileFailed after a message when the file can't be made (or exists) or the size
// is unusable.
int create_memo_file(const char* memo_file_name, uint8_t memo_layout, uint16_t block_size);

// Size of the table's open memo file in bytes (either layout), or -1 after a
// message.
int64_t memo_file_size(vellumData& table);

// The rest work on a table whose memo file (layout 1) is open.

// Size of the table's memo file in bytes, or -1 after a message.
int64_t block_memo_file_size(vellumData& table);

// Places the field's text as a new text (first fit in the free runs, else at
// the end) in the memo file open under `memo_handle`, with the table's block
// size. The record is not touched. The start block, or after a message a
// block-layout code (kChainReadFailed ... kLinkWriteFailed).
int64_t append_block_memo(vellumData& table, const FieldDesc& field, uint32_t memo_handle);

// Grows the table's memo file to (first_block + count) blocks and moves the
// end of the free-run chain there, keeping the runs chained; adds count to
// the table's `memo_next_block`. The return code of the size change or the
// link's write; kInvalidParameter when the file would shrink.
uint32_t extend_block_memo_file(vellumData& table, uint32_t first_block, uint32_t count);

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
  uint32_t record_count;         // the records the table has: no more than the file holds
  uint32_t header_record_count;  // the count the file's header held at open, which may be more
  int header_length;
  int record_length;
  int memo_layout;           // 0: 512-byte blocks, 1: block headers
  bool memo_file_open;       // the table has memo fields and its memo file is open
  int memo_block_size;       // when the memo file is open
  int64_t memo_file_size;    // when the memo file is open
  std::vector<FieldLayout> fields;
};

TableLayout table_layout(vellumData& table);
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

// ---- Multiple-index files ------------------------------------------------
// A .mdx file keeps several indexes of one table, its tags; each tag orders
// the records by a key made of one or more fields (names joined by '+').
// The file the table header marks (byte 28) opens with the table, and every
// write and update keeps all its tags current. These operations create files
// and tags and read a tag in key order. They print their messages on standard
// output and return 0 or a code; production_mdx_create and tag_create also
// empty the table's error text first and leave in it why they refused or
// what failed.

// Tags created from now on admit each key once (process-wide; off at start).
void set_create_unique(bool unique);
// What mdx_create does with a file that exists: 0 fail (the start value),
// 1 open it, 2 replace it. Process-wide.
void set_exists_action(uint32_t action);

// Creates an empty .mdx at `path` and adds it to the table's indexes. 0;
// kMdxCreateFailed when the file can't be created.
int mdx_create(vellumData& table, const char* path);
// Creates the table's production file (its name with ".mdx", in the letter
// case of its extension: PEOPLE.DBF gets PEOPLE.MDX) and marks the table
// header, unless the table has its production file open already. 0, or
// mdx_create's code, or the header write's (the new file is deleted again);
// kChangesRefused, with the reason in the error text, for a table opened
// for reading only or of a version we don't write.
int production_mdx_create(vellumData& table);
// Adds a tag to the table's first index, which must be a .mdx, and builds it
// from every record. 0; kInvalidTagName; kFieldNotKeyable (memo, logical or
// float field); kTagNameInUse (also an unknown field); kKeyTooLong (over 100
// bytes); kMdxSizeError (no room for another tag, 47 at most); kChangesRefused
// as for production_mdx_create; other codes for file errors, after which the
// file is as before (the error text says what failed).
int tag_create(vellumData& table, const char* name, const char* expression);

// The checks tag_create makes before it changes anything (name, key fields
// and length, room for another tag in the table's production file when it
// has one open): 0, or the code tag_create would refuse with, after its
// message and with the error text saying so. Nothing is written, so a caller
// may check a tag before it creates the production file for it.
int check_tag_definition(vellumData& table, const char* name, const char* expression);

struct TagInfo {
  std::string name;
  std::string expression;
  char key_type = 'C';  // 'C' character, 'N' numeric
  bool unique = false;
};
// The tags of every .mdx the table has open, in file order.
std::vector<TagInfo> list_tags(vellumData& table);

struct TagEntry {
  int32_t record = 0;
  std::string key;  // a character key's bytes; a numeric key printed with "%f"
};
// The entries of the named tag (any letter case) in key order, read from the
// first key on. False when no open .mdx has such a tag.
bool tag_entries(vellumData& table, const char* tag_name, std::vector<TagEntry>& entries);

}  // namespace quillbox
