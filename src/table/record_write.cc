#include "table/record_write.h"

#include "index/index_list.h"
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

}  // namespace

int append_record(vellumData& table) {
  if (int rc = check_unique_for_append(table); rc != 0) return rc;
  store_memo_texts(table, MemoStore::append);
  if (int rc = write_record_bytes(table); rc != 0) return rc;
  insert_appended_entries(table);
  return 0;
}

int rewrite_record(vellumData& table) {
  if (int rc = prepare_rewrite_entries(table); rc != 0) return rc;
  store_memo_texts(table, MemoStore::rewrite);
  if (int rc = write_record_bytes(table); rc != 0) return rc;
  if (table.lock_offset != 0 || table.lock_length != 0) unlock_record(table);
  update_rewritten_entries(table);
  return 0;
}

int write_eof_marker(vellumData& table) {
  uint32_t written = 0;
  uint32_t rc = DosWrite(table.table_handle, &kEndOfFileMarker, 1, &written);
  if (rc != 0) print_message("Unable to write eof marker.  dos err = %d .", static_cast<int>(rc));
  return 0;
}

}  // namespace quillbox
