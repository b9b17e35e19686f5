// The state of one open table: the header image, the field table, the record
// buffer, the files and the index list. One `vellumData` is the instance data
// of one `vellum` object; the engine's own operations work on it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <quillbox/engine.h>

#include "core/field_names.h"
#include "core/index_handle.h"
#include "core/turn_lease.h"
#include "platform/file_services.h"
#include "platform/file_watch.h"
#include "core/dbf_header.h"

namespace quillbox {

// One field of the table, in descriptor order. Memo fields also carry the
// memo text of the current record and its block bookkeeping.
struct FieldDesc {
  char name[12] = {};     // at most 11 characters, NUL-terminated, trailing blanks removed
  char type = 0;          // 'C', 'N', 'F', 'D', 'L', 'M'; the FoxPro family's I, B, Y, T,
                          // V, Q, G, P, 0 (see table/binary_fields.h); others carried as text
  uint32_t data = 0;      // offset of the field's bytes in the record buffer
  uint8_t width = 0;
  uint8_t decimals = 0;
  uint8_t flags = 0;      // descriptor byte 18 (FoxPro family: kFieldNullable, ...)
  bool holds_memo = false;  // the value lives in the memo file: 'M'; in FoxPro tables 'G', 'P' too
  // FoxPro family: the field's bits in the table's _NullFlags field, -1 for none.
  int16_t null_bit = -1;    // set: the field is null
  int16_t length_bit = -1;  // V, Q: set: the value is shorter than the field, its length in the last byte

  // Memo fields only.
  std::string memo_text;           // the text of the current record's memo
  uint16_t memo_alloc_blocks = 0;  // capacity of the text buffer, in memo blocks
  uint16_t memo_used_blocks = 0;   // blocks the current text needs in the file
  uint8_t memo_changed = 0;        // grew since read: the next rewrite places it at the end
  bool memo_binary = false;        // the text is binary data (a FoxPro picture or object block)
};

// Records read ahead for a sequential scan: records first .. first + count - 1
// of the table file, as one read of the file found them.
struct ReadAhead {
  std::vector<uint8_t> bytes;
  int32_t first = 0;
  uint32_t count = 0;
  // A read of the window found a record another handle locks: the records up
  // to this one are read one at a time, so that one fails on its own.
  int32_t single_until = 0;
  // The table file as the fill found it, and whether the window may serve a
  // read that wants its record as the file holds it now: only while the file
  // stays as it was (see FileWatch::saw_recent_change).
  FileWatch watch;
  bool reusable = false;
  // Filled under this lease of the table (TurnLease::generation; 0: none): no
  // other writer can have changed the file while that lease lasts.
  uint64_t lease_generation = 0;

  bool holds(int32_t n) const {
    return count != 0 && n >= first && static_cast<uint32_t>(n - first) < count;
  }
  void drop() { count = 0; }
};

struct vellumData {
  vellumData() = default;
  ~vellumData();
  vellumData(const vellumData&) = delete;
  vellumData& operator=(const vellumData&) = delete;

  std::string table_name;        // the name find_table looks for
  std::string table_path;        // the table file's path as given at open
  vellumData* next_table = nullptr;  // link in the engine's own list of tables

  DbfHeader header;              // bytes 12-13 receive current_record at each header write
  // The record count the file's header held at open. The header image counts
  // no more records than the file holds whole; this may be more.
  uint32_t header_record_count = 0;
  int32_t current_record = 0;    // 0 before the first record, 1..record_count on a record

  uint16_t memo_block_size = 0;
  // Access and sharing bits every file of the table opens with (table, memo
  // and index files), set by the table's open.
  uint32_t open_mode = 0;
  FileHandle table_handle = 0;
  FileHandle memo_handle = 0;    // 0 when no memo file is open
  std::vector<uint8_t> record_buffer;
  // A record being read arrives here and changes places with record_buffer
  // only once it is whole, so a failed read leaves the buffer as it was.
  std::vector<uint8_t> incoming_record;
  // An append's bytes: the record and the end-of-file marker, written at once.
  std::vector<uint8_t> appended_record;
  std::vector<std::unique_ptr<IndexHandle>> index_list;
  int16_t has_memo = 0;          // 1: the table has memo fields and its memo file is open
  std::vector<FieldDesc> field_table;
  FieldNames field_names;        // the field table by name; kept with it
  // The field a lookup by name found last: the next lookup tries the field
  // after it, then it (a program asks for fields in order, or the same one
  // record after record).
  uint32_t last_field_found = UINT32_MAX;
  int32_t data_offset = 0;       // file offset of record 1
  std::string memo_name;
  uint32_t memo_next_block = 0;
  // Blocks of the texts a rewrite replaced, freed once the record names the new ones.
  std::vector<uint32_t> replaced_memo_blocks;
  uint32_t lock_offset = 0;      // record range held locked, 0/0 when none
  uint32_t lock_length = 0;
  uint32_t change_depth = 0;     // >0 while the table holds the writers' change lock
  // In bulk mode the change lock stays from the first change to the next
  // commit point; the files' stamps are settled when it goes.
  bool bulk_hold = false;
  // The change lock kept from one call to the next (core/turn_lease.h).
  TurnLease lease;
  // Counts the table's takes of the change lock (a lease kept is no new
  // take). While the table holds the lock it took as `exclusive_hold`, what it
  // wrote under that take is what the file holds: the journal of a change
  // takes the bytes a write replaces from here instead of reading them.
  uint64_t exclusive_hold = 0;
  uint64_t header_written_in = 0;     // the header bytes as last written, in that take
  uint8_t header_written[kHeaderSize] = {};
  uint64_t end_written_in = 0;        // the file (size_known long) ends with our end-of-file marker
  uint64_t count_caught_up_in = 0;    // the record count was read again if need be
  uint64_t memo_caught_up_in = 0;     // the memo file's next free block, likewise
  uint64_t size_known_in = 0;         // the table file is size_known bytes long
  uint64_t size_known = 0;
  uint64_t settled_in = 0;            // the table file's stamp was settled (FileWatch::settle)
  uint64_t record_known_in = 0;       // record record_known_number holds record_known
  int32_t record_known_number = 0;
  std::vector<uint8_t> record_known;
  // No other handle held a lock below the waiting byte when the table looked,
  // in that take and lease generation: record transfers need no probe.
  uint64_t records_unlocked_in = 0;
  uint64_t records_unlocked_generation = 0;
  // The table and memo files as the header image and memo_next_block last
  // matched them.
  FileWatch table_watch;
  FileWatch memo_watch;
  int32_t filter_on = 0;
  std::vector<FilterCondition> filter_list;
  uint8_t owns_files = 0;        // 1: close writes the header and closes the files
  uint8_t memo_layout = kMemoLayout512;
  int16_t null_flags_field = -1; // FoxPro family: index of the _NullFlags field, -1 for none
  bool read_only = false;        // opened for reading only: nothing is ever written
  // This object wrote or updated a record or changed an index since the open:
  // only then does close write the header back.
  bool changed = false;
  // Why changes are refused although the table is open for writing (a version
  // we don't write, a companion file that could not be opened, files a failed
  // change could not put back); empty when they go ahead.
  std::string write_refusal;
  // Bulk mode (quillbox/engine.h): the table's files open without
  // write-through, and commit points flush them. Kept from one open to the next.
  bool bulk = false;
  // Sequential scan (quillbox/engine.h): read takes its records from
  // read_ahead, which any positioning of the file empties.
  bool sequential_scan = false;
  ReadAhead read_ahead;
  char error_text[256] = {};
  // The text getfld gives, kept from call to call so its memory is reused.
  std::string field_text;

  uint32_t record_count() const { return header.record_count(); }
  uint16_t record_length() const { return header.record_length(); }
  size_t field_count() const { return field_table.size(); }
  bool is_open() const { return table_handle != 0; }
};

// Whether the table has dBASE memo fields (type M), which need a memo file.
inline bool has_memo_fields(const vellumData& table) {
  for (const FieldDesc& field : table.field_table) {
    if (field.type == 'M') return true;
  }
  return false;
}

// The cache bits every file of the table opens with: write-through, so that
// each write is on the disk when it returns, unless the table is in bulk mode.
inline uint32_t cache_mode(const vellumData& table) {
  return table.bulk ? 0 : kNoCache | kWriteThrough;
}

// Puts a printf-formatted text into the table's error text, cut to fit.
template <typename... Args>
void set_error_text(vellumData& table, const char* format, Args... args) {
  std::snprintf(table.error_text, sizeof table.error_text, format, args...);
}

// Field lookup by name, without regard to letter case: the first field of
// that name; nullptr when absent.
FieldDesc* find_field(vellumData& table, const char* name);
// The field of that number, counting from 1 in descriptor order; nullptr when
// there is none.
FieldDesc* field_at(vellumData& table, int field_number);
const FieldDesc* field_at(const vellumData& table, int field_number);

// Takes the index out of the table's index list and releases it.
void remove_index(vellumData& table, const IndexHandle* index);

// The table lets go of the change lock: other writers may change the index
// files from now on, so none of them is caught up any more.
inline void forget_caught_up(vellumData& table) {
  for (auto& index : table.index_list) index->caught_up = false;
}

}  // namespace quillbox
