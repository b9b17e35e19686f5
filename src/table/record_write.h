// Sending the record buffer to the table file, with the memo and index work
// around it. Each runs in four phases: unique check (nothing written when a
// unique index refuses), memo texts, the record itself, index entries. A call
// that stops before the index entries leaves every index where it stood.
#pragma once

#include "core/table.h"

namespace quillbox {

// Appends the buffer as the current record; the file must stand at its
// position. With nothing written: kDuplicateKey; kIndexNotKept (an open tag
// whose keys this library can't build, named in the error text); kKeyFileError
// (an open key file is damaged). kRecordWriteFailed or kShortRecordWrite; or
// kIndexWriteFailed when the record was stored but an index write failed.
// Else 0.
int append_record(vellumData& table);

// Rewrites the current record from the buffer; the file must stand at its
// position. Results as for append_record.
int rewrite_record(vellumData& table);

// Writes the end-of-file byte 0x1A at the file position. Always 0; a failure
// is printed.
int write_eof_marker(vellumData& table);

}  // namespace quillbox
