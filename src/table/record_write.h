// Sending the record buffer to the table file, with the memo and index work
// around it. Each runs in four phases: unique check (nothing written when a
// unique index refuses), memo texts, the record itself, index entries.
#pragma once

#include "core/table.h"

namespace quillbox {

// Appends the buffer as the current record; the file must stand at its
// position. 0; 222 when a unique index holds the key (nothing written); or
// the code of the first write that failed, with the error text naming it.
[[nodiscard]] int append_record(vellumData& table);

// Rewrites the current record from the buffer; the file must stand at its
// position. Results as for append_record.
[[nodiscard]] int rewrite_record(vellumData& table);

// Writes the end-of-file byte 0x1A at the file position. 0, or 720 after a
// message, with the error text naming the table file.
[[nodiscard]] int write_eof_marker(vellumData& table);

}  // namespace quillbox
