// Sending the record buffer to the table file, with the memo and index work
// around it. Each runs in four phases: unique check (nothing written when a
// unique index refuses), memo texts, the record itself, index entries. A call
// that stops before the index entries leaves every index where it stood.
#pragma once

#include "index/index_list.h"  // kDuplicateKey, the unique check's refusal
#include "table/table.h"

namespace quillbox {

// An open index tag keeps keys this library can't build: nothing is written,
// and the error text names the tag.
inline constexpr int kIndexNotKept = 1;
inline constexpr int kRecordWriteFailed = 718;
inline constexpr int kShortRecordWrite = 719;

// Appends the buffer as the current record; the file must stand at its position.
int append_record(vellumData& table);

// Rewrites the current record from the buffer; the file must stand at its position.
int rewrite_record(vellumData& table);

// Writes the end-of-file byte 0x1A at the file position. Always 0; a failure
// is printed.
int write_eof_marker(vellumData& table);

}  // namespace quillbox
