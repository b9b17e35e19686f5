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
// (an open key file is damaged). Else the code of the first write that
// failed, with the error text naming it (kIndexWriteFailed for an index
// file); or 0.
[[nodiscard]] int append_record(vellumData& table);

// Rewrites the current record from the buffer; the file must stand at its
// position. Results as for append_record.
[[nodiscard]] int rewrite_record(vellumData& table);

// Writes the end-of-file byte 0x1A behind the current record. 0, or 720 after
// a message, with the error text naming the table file.
[[nodiscard]] int write_eof_marker(vellumData& table);

// The write method's work, whole or not at all: appends the buffer as the
// current record, which seek_record made record record_count + 1, counts it,
// and writes the end-of-file marker behind it and the header. When a step
// fails, every change to the table, memo and index files is taken back and the
// table's state is as before the call (the current record stays the new
// one, so an update refuses); the result is the failing step's code, the error
// text names what failed and what became of the files.
[[nodiscard]] int commit_append(vellumData& table);

// The update method's work, whole or not at all: rewrites the current record
// with its memo texts and index entries, as commit_append does.
[[nodiscard]] int commit_rewrite(vellumData& table);

}  // namespace quillbox
