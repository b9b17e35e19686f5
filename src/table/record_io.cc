#include "table/record_io.h"

#include <algorithm>

#include "core/change_lock.h"
#include "core/header.h"
#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "table/filter.h"

namespace quillbox {

int seek_record(vellumData& table, int32_t n) {
  table.current_record = n;
  uint64_t position = 0;
  uint32_t rc = DosSetFilePtr(table.table_handle, record_offset(table, n), SeekOrigin::begin,
                              &position);
  if (rc != 0) {
    print_message("Unable to reposition file rc = %3.3d", static_cast<int>(rc));
    set_error_text(table, "Positioning %s at record %d failed (code %d)", table.table_path.c_str(),
                   static_cast<int>(n), static_cast<int>(kSeekFailed));
    return kSeekFailed;
  }
  return 0;
}

namespace {

int read_failure(uint32_t rc) {
  print_message("Unable to read file rc = %3.3d", static_cast<int>(rc));
  return rc == kLockViolation ? kRecordLocked : kRecordReadFailed;
}

int short_read() {
  print_message("Read record size does not match");
  return kShortRecordRead;
}

// The record's bytes and memo texts are in: the indexes' keys, the filter.
int settle_record(vellumData& table) {
  refresh_current_keys(table);
  if (table.filter_on != 0 && !filter_record(table)) return kFilteredOut;
  return 0;
}

}  // namespace

int read_record(vellumData& table, MemoTexts memo_texts) {
  // The record and its memo texts come in while no writer is at work, so
  // they are of one version.
  uint64_t position = 0;
  LockRange held;
  if (DosSetFilePtr(table.table_handle, 0, SeekOrigin::current, &position) != 0 ||
      take_record_read_lock(table, static_cast<int64_t>(position), &held) != 0) {
    print_message("Table is busy: another program kept it locked ");
    return kTableBusy;
  }
  uint32_t got = 0;
  uint32_t rc = DosRead(table.table_handle, table.incoming_record.data(), table.record_length(), &got);
  int result = rc != 0 ? read_failure(rc) : got < table.record_length() ? short_read() : 0;
  if (result == 0) {
    table.record_buffer.swap(table.incoming_record);
    if (memo_texts == MemoTexts::load) load_memo_texts(table);
  }
  release_record_read_lock(table, held);
  return result != 0 ? result : settle_record(table);
}

int catch_up_record_count(vellumData& table) {
  if (!table.table_watch.changed(table.table_handle)) return 0;
  if (int rc = take_read_lock(table); rc != 0) return rc;
  int rc = reread_record_count(table);
  if (rc == 0) table.table_watch.look(table.table_handle);
  release_read_lock(table);
  return rc;
}

int read_records(vellumData& table, uint32_t count, std::vector<uint8_t>& block, uint32_t& got) {
  const uint32_t length = table.record_length();
  block.resize(size_t{count} * length);
  uint32_t bytes = 0;
  uint32_t rc = DosRead(table.table_handle, block.data(), count * length, &bytes);
  got = 0;
  if (rc != 0) return read_failure(rc);
  if (bytes < length) return short_read();
  got = bytes / length;
  return 0;
}

int take_record(vellumData& table, const uint8_t* record, MemoTexts memo_texts) {
  std::copy(record, record + table.record_length(), table.record_buffer.begin());
  if (memo_texts == MemoTexts::load) load_memo_texts(table);
  return settle_record(table);
}

}  // namespace quillbox
