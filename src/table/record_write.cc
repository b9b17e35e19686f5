#include "table/record_write.h"

#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "core/dbf_header.h"
#include "core/change_lock.h"
#include "core/header.h"
#include "table/record_io.h"
#include "table/table_change.h"
#include <quillbox/engine.h>

namespace quillbox {
namespace {

// How a record reaches the file: a rewrite goes over a record another
// process may hold locked (and is refused then); an append goes behind every
// record, where no record lock can be, with the end-of-file marker behind it
// in the same write.
enum class RecordWrite { rewrite, append };

// Writes table.appended_record (a record and the end-of-file marker) at
// `offset`. The byte it replaces is known when this take of the change lock
// appended last, at the record before: its own end-of-file marker, ending the
// file. The marker written so (and the file's size) is known in turn when the
// file ended at or before it.
// End-of-file markers, at least `count` of them, for the journal of an append
// over our own marker: kept for the thread, since every append may ask.
const uint8_t* end_markers(uint32_t count) {
  thread_local std::vector<uint8_t> markers;
  if (markers.size() < count) markers.assign(count, kEndOfFileMarker);
  return markers.data();
}

uint32_t append_with_end_marker(vellumData& table, int64_t offset, uint32_t* written) {
  const auto count = static_cast<uint32_t>(table.appended_record.size());
  uint64_t size = 0;
  const bool size_known = known_table_size(table, &size);
  const bool end_known = size_known && holds_since(table, table.end_written_in) && size == uint64_t(offset) + 1;
  const bool ends_file = size_known && size <= uint64_t(offset) + count;
  uint32_t rc = write_replacing(table.table_handle, offset, table.appended_record.data(),
                                end_known ? end_markers(count) : nullptr, count, Transfer::owned, written);
  table.end_written_in = 0;
  table.size_known_in = 0;
  if (rc == 0 && ends_file && holds_change_lock(table)) {
    table.end_written_in = table.exclusive_hold;
    table.size_known = static_cast<uint64_t>(offset) + count;
    table.size_known_in = table.exclusive_hold;
  }
  return rc;
}

int write_record_bytes(vellumData& table, RecordWrite kind) {
  const uint32_t length = table.record_length();
  const int64_t offset = record_offset(table, table.current_record);
  uint32_t written = 0;
  uint32_t rc = 0;
  if (kind == RecordWrite::append) {
    table.appended_record.assign(table.record_buffer.begin(), table.record_buffer.end());
    table.appended_record.push_back(kEndOfFileMarker);
    rc = append_with_end_marker(table, offset, &written);
  } else {
    const bool known = holds_since(table, table.record_known_in) &&
                       table.record_known_number == table.current_record && table.record_known.size() == length;
    rc = write_replacing(table.table_handle, offset, table.record_buffer.data(),
                         known ? table.record_known.data() : nullptr, length,
                         others_lock_no_records(table) ? Transfer::owned : Transfer::checked, &written);
    table.record_known_in = 0;
    if (rc == 0 && written == length && holds_change_lock(table)) note_record_known(table);
  }
  int code = 0;
  if (rc != 0 && written == 0) {
    print_message(" Unable to write file rc = %3.3d", static_cast<int>(rc));
    code = kRecordWriteFailed;
  } else if (written < length) {
    print_message("Written record size does not match");
    code = kShortRecordWrite;
  } else if (rc != 0) {
    // The record is whole, the end-of-file marker behind it is not.
    print_message("Unable to write eof marker.  dos err = %d .", static_cast<int>(rc));
    set_error_text(table, "Writing the end-of-file marker of %s failed (code %d)", table.table_path.c_str(),
                   static_cast<int>(kEndMarkerWriteFailed));
    return kEndMarkerWriteFailed;
  }
  if (code != 0) {
    set_error_text(table, "Writing record %d of %s failed (code %d)", static_cast<int>(table.current_record),
                   table.table_path.c_str(), code);
  }
  return code;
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
  if (int rc = check_unique_for_append(table); rc != 0) return rc;
  if (int rc = store_memo_texts(table, MemoStore::append); rc != 0) return rc;
  if (int rc = write_record_bytes(table, RecordWrite::append); rc != 0) return rc;
  return insert_appended_entries(table);
}

int rewrite_record(vellumData& table) {
  if (int rc = refuse_unkept_index(table); rc != 0) return rc;
  if (int rc = prepare_rewrite_entries(table); rc != 0) return rc;
  if (int rc = store_memo_texts(table, MemoStore::rewrite); rc != 0) return rc;
  if (int rc = write_record_bytes(table, RecordWrite::rewrite); rc != 0) return rc;
  if (int rc = free_replaced_memo_texts(table); rc != 0) return rc;
  if (int rc = update_rewritten_entries(table); rc != 0) return rc;
  // Held until the indexes follow, and kept when the rewrite is taken back.
  if (table.lock_offset != 0 || table.lock_length != 0) unlock_record(table);
  return 0;
}

int commit_append(vellumData& table) {
  TableChange change(table);
  int rc = append_record(table);
  if (rc == 0) {
    table.header.set_record_count(static_cast<uint32_t>(table.current_record));
    // A bulk load that keeps the table counts its records at the commit point.
    if (!table.bulk_hold) rc = write_header(table);
  }
  if (rc != 0) return change.undo(rc);
  table.changed = true;
  return 0;
}

int commit_rewrite(vellumData& table) {
  TableChange change(table);
  int rc = rewrite_record(table);
  if (rc != 0) return change.undo(rc);
  table.changed = true;
  return 0;
}

}  // namespace quillbox
