// Moving to a record and bringing it into the record buffer.
#pragma once

#include <cstdint>

#include <quillbox/engine.h>

#include "core/table.h"

namespace quillbox {

inline constexpr int kFilteredOut = -1;

// Makes n the current record and puts the file position at its first byte.
// n is not checked against the record count; callers do that. Empties the
// read-ahead buffer: a record read after it comes from the file.
int seek_record(vellumData& table, int32_t n);

// Whether a record read loads the memo texts: an index build needs only keys.
enum class MemoTexts { load, leave };

// Reads the record at the file position into the record buffer, then loads its
// memo texts (unless told to leave them) and refreshes every index's current
// key. -1 when a record filter is set and the record does not pass it. A read
// that fails or comes short leaves the buffer, memo texts and keys as they were.
int read_record(vellumData& table, MemoTexts memo_texts = MemoTexts::load);

// How current a record read in record order must be.
enum class Freshness {
  as_of_call,  // as the file holds it when the read is made
  as_of_fill,  // as the file held it when its read-ahead window was filled:
               // the looser rule of a sequential scan (quillbox/engine.h)
};

// Reads record n for a walk over the table in record order, from the
// read-ahead buffer, which one read of the file fills with the records from
// n on. As of the call, a window serves only while the table file shows no
// change since the fill (one look at its stamp per record); a file changed
// within one step of its file times fills one record at a time, since its
// stamp could hide a change (FileWatch::saw_recent_change).
// Records of a window that holds a record another handle locks are read one
// at a time, so that record gives kRecordLocked as read_record gives it. A
// table loading memo texts reads each record with its texts, one at a time.
// Makes n the current record; results as read_record's.
int read_ahead_record(vellumData& table, int32_t n, Freshness freshness,
                      MemoTexts memo_texts = MemoTexts::load);

// Another writer may have appended since the table last read its header: the
// record count is read again (under the reader's lock) when the table file
// changed since, unless the table holds the change lock. 0, or the code of
// the header read.
int catch_up_record_count(vellumData& table);

// The record buffer holds the current record as the file holds it, and will
// while the table keeps its change lock (vellumData::record_known).
void note_record_known(vellumData& table);

// The file offset of record n (counting from 1).
inline int64_t record_offset(const vellumData& table, int32_t n) {
  return int64_t{table.data_offset} + (int64_t{n} - 1) * table.record_length();
}

}  // namespace quillbox
