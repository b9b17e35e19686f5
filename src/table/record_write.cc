#include "table/record_write.h"

#include "index/index_list.h"
#include "index/index_positions.h"
#include "memo/memo_phases.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "core/dbf_header.h"
#include "table/record_lock.h"

namespace quillbox {
namespace {

// How a record reaches the file: a rewrite goes over a record another
// process may hold locked, and is refused then; an append goes behind every
// record, where no record lock can be, and takes the end-of-file marker along.
enum class RecordWrite { rewrite, append };

int write_record_bytes(vellumData& table, RecordWrite kind) {
  const uint32_t length = table.record_length();
  uint32_t written = 0;
  uint32_t rc = 0;
  if (kind == RecordWrite::append) {
    table.appended_record.assign(table.record_buffer.begin(), table.record_buffer.end());
    table.appended_record.push_back(kEndOfFileMarker);
    rc = DosWriteOwned(table.table_handle, table.appended_record.data(), length + 1, &written);
  } else {
    rc = DosWrite(table.table_handle, table.record_buffer.data(), length, &written);
  }
  if (rc != 0 && written < length) {
    print_message(" Unable to write file rc = %3.3d", static_cast<int>(rc));
    return kRecordWriteFailed;
  }
  if (written < length) {
    print_message("Written record size does not match");
    return kShortRecordWrite;
  }
  // The record is whole; a marker that did not follow it is only told.
  if (kind == RecordWrite::append && written == length) {
    int code = rc != 0 ? static_cast<int>(rc) : static_cast<int>(kDiskFull);
    print_message("Unable to write eof marker.  dos err = %d .", code);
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
  if (int rc = write_record_bytes(table, RecordWrite::append); rc != 0) return rc;
  positions.indexes_changed();
  return insert_appended_entries(table) == 0 ? 0 : kIndexWriteFailed;
}

int rewrite_record(vellumData& table) {
  if (int rc = refuse_unkept_index(table); rc != 0) return rc;
  IndexPositionGuard positions(table);
  if (int rc = prepare_rewrite_entries(table); rc != 0) return rc;
  store_memo_texts(table, MemoStore::rewrite);
  if (int rc = write_record_bytes(table, RecordWrite::rewrite); rc != 0) return rc;
  if (table.lock_offset != 0 || table.lock_length != 0) unlock_record(table);
  positions.indexes_changed();
  return update_rewritten_entries(table) == 0 ? 0 : kIndexWriteFailed;
}

}  // namespace quillbox
