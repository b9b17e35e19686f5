#include "table/table_turn.h"

#include <cstring>

#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "table/record_io.h"

namespace quillbox {

TableTurn::TableTurn(vellumData& table, TurnScope scope) : turn_(table) {
  status_ = turn_.status();
  if (status_ != 0 || !turn_.outermost() || scope != TurnScope::records) return;
  // The memo file's next free block and the index pages and headers, when
  // another writer changed their files since this table last looked; each
  // once a take of the lock (an index stays caught up while it is held).
  if (table.memo_handle != 0 && table.memo_caught_up_in != table.exclusive_hold) {
    if (table.memo_watch.changed(table.memo_handle)) {
      status_ = reread_memo_next_block(table);
      if (status_ == 0) table.memo_watch.look(table.memo_handle);
    }
    if (status_ == 0) table.memo_caught_up_in = table.exclusive_hold;
  }
  if (status_ == 0) status_ = catch_up_indexes(table);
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
