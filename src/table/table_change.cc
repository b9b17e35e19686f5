#include "table/table_change.h"

#include <algorithm>
#include <cstring>

#include "core/change_lock.h"
#include "core/header.h"
#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "table/record_io.h"

namespace quillbox {

TableChange::TableChange(vellumData& table, ChangeScope scope) : table_(table) {
  bool outermost = !holds_change_lock(table);
  status_ = take_change_lock(table);
  if (status_ != 0) return;
  held_ = true;
  // A nested change works from what the outer one read.
  if (!outermost) return;
  status_ = reread_record_count(table);
  if (status_ == 0 && scope == ChangeScope::records) status_ = reread_memo_next_block(table);
  if (status_ == 0 && scope == ChangeScope::records) status_ = reload_indexes(table);
}

TableChange::~TableChange() {
  if (held_) release_change_lock(table_);
}

int start_from_stored_record(vellumData& table) {
  if (int rc = seek_record(table, table.current_record); rc != 0) return rc;
  std::vector<uint8_t>& stored = table.incoming_record;
  uint32_t got = 0;
  uint32_t rc = DosRead(table.table_handle, stored.data(), table.record_length(), &got);
  if (rc != 0) return rc == kLockViolation ? kRecordLocked : kRecordReadFailed;
  if (got < table.record_length()) return kShortRecordRead;
  take_current_keys(table, stored.data());
  for (FieldDesc& field : table.field_table) {
    if (field.type != 'M') continue;
    uint8_t* mine = table.record_buffer.data() + field.data;
    const uint8_t* theirs = stored.data() + field.data;
    if (std::memcmp(mine, theirs, field.width) == 0) continue;
    // Another writer moved the text: the blocks this table read it from may
    // belong to another text by now. Free or replace only what the record
    // names now, and place this text anew.
    std::memcpy(mine, theirs, field.width);
    field.memo_changed = 1;
  }
  return 0;
}

}  // namespace quillbox
