#include "table/record_write.h"

#include "index/index_list.h"
#include "index/index_positions.h"
#include "memo/memo_phases.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "core/dbf_header.h"
#include <quillbox/engine.h>

namespace quillbox {
namespace {

int write_record_bytes(vellumData& table) {
  uint32_t written = 0;
  uint32_t rc = DosWrite(table.table_handle, table.record_buffer.data(), table.record_length(),
                         &written);
  if (rc != 0) {
    print_message(" Unable to write file rc = %3.3d", static_cast<int>(rc));
    return kRecordWriteFailed;
  }
  if (written < table.record_length()) {
    print_message("Written record size does not match");
    return kShortRecordWrite;
  }
  return 0;
}

// An open index whose keys this library can't build would be left stale by
// any write: the write is refused before anything is written.
int refuse_unkept_index(vellumData& table) {
  std::string tag = index_not_kept(table);
  if (tag.empty()) return 0;
  set_error_text(table, "Index tag %s keeps keys this library can't build; record not written",
                 tag.c_str());
  return kIndexNotKept;
}

}  // namespace

int append_record(vellumData& table) {
  if (int rc = refuse_unkept_index(table); rc != 0) return rc;
  IndexPositionGuard positions(table);
  if (int rc = check_unique_for_append(table); rc != 0) return rc;
  store_memo_texts(table, MemoStore::append);
  if (int rc = write_record_bytes(table); rc != 0) return rc;
  positions.indexes_changed();
  return insert_appended_entries(table) == 0 ? 0 : kIndexWriteFailed;
}

int rewrite_record(vellumData& table) {
  if (int rc = refuse_unkept_index(table); rc != 0) return rc;
  IndexPositionGuard positions(table);
  if (int rc = prepare_rewrite_entries(table); rc != 0) return rc;
  store_memo_texts(table, MemoStore::rewrite);
  if (int rc = write_record_bytes(table); rc != 0) return rc;
  free_replaced_memo_texts(table);
  if (table.lock_offset != 0 || table.lock_length != 0) unlock_record(table);
  positions.indexes_changed();
  return update_rewritten_entries(table) == 0 ? 0 : kIndexWriteFailed;
}

int write_eof_marker(vellumData& table) {
  uint32_t written = 0;
  uint32_t rc = DosWrite(table.table_handle, &kEndOfFileMarker, 1, &written);
  if (rc != 0) print_message("Unable to write eof marker.  dos err = %d .", static_cast<int>(rc));
  return 0;
}

}  // namespace quillbox
