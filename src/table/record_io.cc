#include "table/record_io.h"

#include <algorithm>
#include <cstdint>

#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "table/filter.h"

namespace quillbox {
namespace {

// One read of the file brings this much of a sequential scan.
constexpr uint32_t kReadAheadBytes = 64 * 1024;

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

// Reads the records from n on into the read-ahead buffer, as many as
// kReadAheadBytes hold and the table counts, with one read of the file. The
// read's return code; the buffer holds the whole records that came (none
// when even record n came short).
uint32_t fill_read_ahead(vellumData& table, int32_t n) {
  ReadAhead& ahead = table.read_ahead;
  ahead.drop();
  const uint32_t length = table.record_length();
  const uint32_t counted = table.record_count();
  uint32_t left = n >= 1 && static_cast<uint32_t>(n) <= counted ? counted - static_cast<uint32_t>(n) + 1 : 1;
  uint32_t count = std::min(left, std::max(kReadAheadBytes / length, 1u));
  ahead.bytes.resize(size_t{count} * length);
  uint64_t position = 0;
  uint32_t got = 0;
  uint32_t rc = DosSetFilePtr(table.table_handle, record_offset(table, n), SeekOrigin::begin, &position);
  if (rc == 0) rc = DosRead(table.table_handle, ahead.bytes.data(), count * length, &got);
  if (rc == kLockViolation) {
    ahead.single_until = static_cast<int32_t>(std::min<int64_t>(int64_t{n} + count - 1, INT32_MAX));
  }
  if (rc == 0) {
    ahead.first = n;
    ahead.count = got / length;
  }
  return rc;
}

}  // namespace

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

int read_record(vellumData& table, MemoTexts memo_texts) {
  uint32_t got = 0;
  uint32_t rc = DosRead(table.table_handle, table.incoming_record.data(), table.record_length(), &got);
  if (rc != 0) return read_failure(rc);
  if (got < table.record_length()) return short_read();
  table.record_buffer.swap(table.incoming_record);
  return settle_record(table, memo_texts);
}

int read_ahead_record(vellumData& table, int32_t n, MemoTexts memo_texts) {
  ReadAhead& ahead = table.read_ahead;
  if (!ahead.holds(n)) {
    uint32_t rc = n <= ahead.single_until ? uint32_t{kLockViolation} : fill_read_ahead(table, n);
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
  return settle_record(table, memo_texts);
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
