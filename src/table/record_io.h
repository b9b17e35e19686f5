// Moving to a record and bringing it into the record buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/table.h"

namespace quillbox {

inline constexpr int kFilteredOut = -1;

// Makes n the current record and puts the file position at its first byte.
// n is not checked against the record count; callers do that.
int seek_record(vellumData& table, int32_t n);

// Whether a record read loads the memo texts: an index build needs only keys.
enum class MemoTexts { load, leave };

// Reads the record at the file position into the record buffer, then loads its
// memo texts (unless told to leave them) and refreshes every index's current
// key. -1 when a record filter is set and the record does not pass it. A read
// that fails or comes short leaves the buffer, memo texts and keys as they were.
int read_record(vellumData& table, MemoTexts memo_texts = MemoTexts::load);

// Walks over many records: reads up to `count` records from the file position
// into `block` at once. 0 with `got` whole records (at least one); else the
// code and message read_record gives, with nothing taken.
int read_records(vellumData& table, uint32_t count, std::vector<uint8_t>& block, uint32_t& got);

// Takes a record that read_records brought (record_length bytes) as the
// current record: into the record buffer, with its memo texts (unless told to
// leave them) and every index's current key, as read_record does. -1 when a
// record filter is set and the record does not pass it.
int take_record(vellumData& table, const uint8_t* record, MemoTexts memo_texts = MemoTexts::load);

// Another writer may have appended since the table last read its header: the
// record count is read again (under the reader's lock) when the table file
// changed since. 0, or the code of the header read.
int catch_up_record_count(vellumData& table);

// The file offset of record n (counting from 1).
inline int64_t record_offset(const vellumData& table, int32_t n) {
  return int64_t{table.data_offset} + (int64_t{n} - 1) * table.record_length();
}

}  // namespace quillbox
