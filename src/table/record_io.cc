#include "table/record_io.h"

#include "core/change_lock.h"
#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "table/filter.h"

namespace quillbox {

namespace {

int read_whole_record(vellumData& table) {
  uint32_t got = 0;
  uint32_t rc = DosRead(table.table_handle, table.incoming_record.data(), table.record_length(), &got);
  if (rc != 0) {
    print_message("Unable to read file rc = %3.3d", static_cast<int>(rc));
    return rc == kLockViolation ? kRecordLocked : kRecordReadFailed;
  }
  if (got < table.record_length()) {
    print_message("Read record size does not match");
    return kShortRecordRead;
  }
  table.record_buffer.swap(table.incoming_record);
  load_memo_texts(table);
  return 0;
}

}  // namespace

int seek_record(vellumData& table, int32_t n) {
  table.current_record = n;
  uint64_t position = 0;
  uint32_t rc = DosSetFilePtr(table.table_handle, record_offset(table, n), SeekOrigin::begin,
                              &position);
  if (rc != 0) {
    print_message("Unable to reposition file rc = %3.3d", static_cast<int>(rc));
    return kSeekFailed;
  }
  return 0;
}

int read_record(vellumData& table) {
  // The record and its memo texts come in while no writer is at work, so
  // they are of one version.
  if (take_read_lock(table) != 0) {
    print_message("Table is busy: another program kept it locked ");
    return kTableBusy;
  }
  int rc = read_whole_record(table);
  release_read_lock(table);
  if (rc != 0) return rc;
  refresh_current_keys(table);
  if (table.filter_on != 0 && !filter_record(table)) return kFilteredOut;
  return 0;
}

}  // namespace quillbox
