// Moving to a record and bringing it into the record buffer.
#pragma once

#include <cstdint>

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

// The file offset of record n (counting from 1).
inline int64_t record_offset(const vellumData& table, int32_t n) {
  return int64_t{table.data_offset} + (int64_t{n} - 1) * table.record_length();
}

}  // namespace quillbox
