#include "table/record_io.h"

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

int read_record(vellumData& table, MemoTexts memo_texts) {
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
  if (memo_texts == MemoTexts::load) load_memo_texts(table);
  refresh_current_keys(table);
  if (table.filter_on != 0 && !filter_record(table)) return kFilteredOut;
  return 0;
}

}  // namespace quillbox
