#include "table/record_io.h"

#include <algorithm>
#include <cstdint>

#include "core/change_lock.h"
#include "core/header.h"
#include "core/lease_keeper.h"
#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "table/filter.h"

namespace quillbox {

int seek_record(vellumData& table, int32_t n) {
  table.read_ahead.drop();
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

// One read of the file brings this much of a walk in record order.
constexpr uint32_t kReadAheadBytes = 64 * 1024;

// Reads the records from n on into the read-ahead buffer, as many as
// kReadAheadBytes hold and the table counts, with one read of the file, in
// the reader's turn (so no writer is half-way through them). As of the call,
// the file's stamp is taken in the same turn, and a file changed lately
// brings record n alone (a program that takes no turn may have changed it
// or locked a record within the stamp's step). A window filled in a turn the
// table keeps as its lease serves reads while the lease lasts. The read's return code, kTableBusy when no turn
// came; the buffer holds the whole records that came (none when even record
// n came short).
uint32_t fill_read_ahead(vellumData& table, int32_t n, Freshness freshness) {
  ReadAhead& ahead = table.read_ahead;
  ahead.drop();
  ahead.reusable = false;
  const uint32_t length = table.record_length();
  const uint32_t counted = table.record_count();
  uint32_t left = n >= 1 && static_cast<uint32_t>(n) <= counted ? counted - static_cast<uint32_t>(n) + 1 : 1;
  uint32_t count = std::min(left, std::max(kReadAheadBytes / length, 1u));
  LockRange held;
  if (take_record_read_lock(table, record_offset(table, n), &held) != 0) return kTableBusy;
  if (freshness == Freshness::as_of_call) {
    ahead.watch.look(table.table_handle);
    ahead.reusable = !ahead.watch.saw_recent_change();
    if (!ahead.reusable) count = 1;
  }
  ahead.bytes.resize(size_t{count} * length);
  uint64_t position = 0;
  uint32_t got = 0;
  uint32_t rc = DosSetFilePtr(table.table_handle, record_offset(table, n), SeekOrigin::begin, &position);
  if (rc == 0) rc = DosRead(table.table_handle, ahead.bytes.data(), count * length, &got);
  release_record_read_lock(table, held);
  // The lease held now (if any) held the file since before the read.
  const bool leased = freshness == Freshness::as_of_call && lease_mode(table) != LeaseMode::none;
  ahead.lease_generation = leased ? table.lease.generation.load() : 0;
  if (rc == kLockViolation) {
    ahead.single_until = static_cast<int32_t>(std::min<int64_t>(int64_t{n} + count - 1, INT32_MAX));
  }
  if (rc == 0) {
    ahead.first = n;
    ahead.count = got / length;
  }
  return rc;
}

// Whether the read-ahead window was filled under the lease the table holds
// now: no writer can have changed the file since. A lease that ends right
// after this look still held at the call.
bool window_is_current(vellumData& table) {
  const uint64_t generation = table.read_ahead.lease_generation;
  if (generation == 0 || generation != table.lease.generation || lease_mode(table) == LeaseMode::none) {
    return false;
  }
  renew_lease(table);
  return true;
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
  uint8_t* incoming = table.incoming_record.data();
  uint32_t rc = others_lock_no_records(table) ? DosReadOwned(table.table_handle, incoming, table.record_length(), &got)
                                              : DosRead(table.table_handle, incoming, table.record_length(), &got);
  int result = rc != 0 ? read_failure(rc) : got < table.record_length() ? short_read() : 0;
  if (result == 0) {
    table.record_buffer.swap(table.incoming_record);
    if (memo_texts == MemoTexts::load) load_memo_texts(table);
    // Holding the change lock, the record stays as read until this table
    // writes it: a rewrite's journal takes its old bytes from here.
    if (holds_exclusive(table)) note_record_known(table);
  }
  release_record_read_lock(table, held);
  return result != 0 ? result : settle_record(table);
}

void note_record_known(vellumData& table) {
  table.record_known.assign(table.record_buffer.begin(), table.record_buffer.end());
  table.record_known_number = table.current_record;
  table.record_known_in = table.exclusive_hold;
}

int catch_up_record_count(vellumData& table) {
  // Holding the change lock (a bulk load keeps it between changes), the table
  // caught up when it took it, and nobody else has written since; its header
  // in the file may not count its own appends yet.
  if (holds_change_lock(table)) return 0;
  if (!table.table_watch.changed(table.table_handle)) return 0;
  LockRange held;
  if (int rc = take_read_lock(table, &held); rc != 0) return rc;
  int rc = reread_record_count(table);
  if (rc == 0) table.table_watch.look(table.table_handle);
  release_read_lock(table, held);
  return rc;
}

int read_ahead_record(vellumData& table, int32_t n, Freshness freshness, MemoTexts memo_texts) {
  ReadAhead& ahead = table.read_ahead;
  // Memo texts must be of their record's version: a table that loads them
  // reads each record with its texts in one turn.
  bool ahead_allowed = memo_texts == MemoTexts::leave || table.has_memo == 0;
  bool current = ahead.holds(n) && (freshness == Freshness::as_of_fill || window_is_current(table) ||
                                    (ahead.reusable && !ahead.watch.changed(table.table_handle)));
  if (!current) {
    uint32_t rc = !ahead_allowed || n <= ahead.single_until ? uint32_t{kLockViolation}
                                                            : fill_read_ahead(table, n, freshness);
    if (rc == kTableBusy) {
      print_message("Table is busy: another program kept it locked ");
      return kTableBusy;
    }
    if (rc != 0 && rc != kLockViolation) return read_failure(rc);
    if (!ahead.holds(n)) {
      // A window with a locked record, or record n cut short: the record
      // alone, as read_record reads it, with its own code.
      if (int code = seek_record(table, n); code != 0) return code;
      return read_record(table, memo_texts);
    }
  }
  table.current_record = n;
  const size_t length = table.record_length();
  const uint8_t* record = ahead.bytes.data() + size_t(n - ahead.first) * length;
  std::copy(record, record + length, table.record_buffer.begin());
  return settle_record(table);
}

void blank_record(vellumData& table) {
  std::fill(table.record_buffer.begin(), table.record_buffer.end(), ' ');
  for (FieldDesc& field : table.field_table) field.memo_text.clear();
}

void set_sequential_scan(vellumData& table, bool on) {
  table.sequential_scan = on;
  table.read_ahead.drop();
}

}  // namespace quillbox
