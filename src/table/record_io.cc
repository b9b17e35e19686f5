#include "table/record_io.h"

#include <algorithm>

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

// The record's bytes are in the buffer: its memo texts, the indexes' keys, the filter.
int settle_record(vellumData& table, MemoTexts memo_texts) {
  if (memo_texts == MemoTexts::load) load_memo_texts(table);
  refresh_current_keys(table);
  if (table.filter_on != 0 && !filter_record(table)) return kFilteredOut;
  return 0;
}

}  // namespace

int read_record(vellumData& table, MemoTexts memo_texts) {
  uint32_t got = 0;
  uint32_t rc = DosRead(table.table_handle, table.incoming_record.data(), table.record_length(), &got);
  if (rc != 0) return read_failure(rc);
  if (got < table.record_length()) return short_read();
  table.record_buffer.swap(table.incoming_record);
  return settle_record(table, memo_texts);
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
  return settle_record(table, memo_texts);
}

}  // namespace quillbox
