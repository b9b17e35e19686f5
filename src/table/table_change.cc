#include "table/table_change.h"

#include <cstring>

#include "core/change_lock.h"
#include "core/header.h"
#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "table/record_io.h"

namespace quillbox {
namespace {

// What the table holds in memory of files another writer changed since it
// last looked is read again: the record count, the memo file's next free
// block, index pages and headers. A file that looks as it did costs one
// look at its stamp.
int catch_up(vellumData& table, ChangeScope scope) {
  if (table.table_watch.changed(table.table_handle)) {
    if (int rc = reread_record_count(table); rc != 0) return rc;
    table.table_watch.look(table.table_handle);
  }
  if (scope == ChangeScope::header) return 0;
  if (table.memo_handle != 0 && table.memo_watch.changed(table.memo_handle)) {
    if (int rc = reread_memo_next_block(table); rc != 0) return rc;
    table.memo_watch.look(table.memo_handle);
  }
  return catch_up_indexes(table);
}

}  // namespace

TableChange::TableChange(vellumData& table, ChangeScope scope) : table_(table) {
  bool outermost = !holds_change_lock(table);
  status_ = take_change_lock(table);
  if (status_ != 0) return;
  held_ = true;
  // A nested change works from what the outer one read.
  if (outermost) status_ = catch_up(table, scope);
}

TableChange::~TableChange() {
  if (!held_) return;
  if (table_.change_depth == 1) {
    // Our writes show in the files' stamps before the next writer looks.
    table_.table_watch.settle(table_.table_handle);
    if (table_.memo_handle != 0) table_.memo_watch.settle(table_.memo_handle);
    settle_indexes(table_);
  }
  release_change_lock(table_);
}

int start_from_stored_record(vellumData& table) {
  if (int rc = seek_record(table, table.current_record); rc != 0) return rc;
  std::vector<uint8_t>& stored = table.incoming_record;
  uint32_t got = 0;
  uint32_t rc = DosRead(table.table_handle, stored.data(), table.record_length(), &got);
  if (rc != 0) return rc == kLockViolation ? kRecordLocked : kRecordReadFailed;
  if (got < table.record_length()) return kShortRecordRead;
  for (FieldDesc& field : table.field_table) {
    if (!field.holds_memo) continue;
    uint8_t* mine = table.record_buffer.data() + field.data;
    const uint8_t* theirs = stored.data() + field.data;
    if (std::memcmp(mine, theirs, field.width) == 0) continue;
    // Another writer moved the text: the blocks this table read it from may
    // belong to another text by now. Free or replace only what the record
    // names now, and place this text anew.
    std::memcpy(mine, theirs, field.width);
    field.memo_changed = 1;
  }
  // The indexes take the stored record's keys for the ones being replaced.
  table.record_buffer.swap(stored);
  refresh_current_keys(table);
  table.record_buffer.swap(stored);
  return 0;
}

}  // namespace quillbox
