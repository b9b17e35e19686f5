// Record locks: the byte range of the current record, held through the
// table's own handle so that other handles (and processes) are kept out.
#pragma once

#include "core/table.h"

namespace quillbox {


// Swaps the held range (if any) for the current record's range in one call.
int lock_record(vellumData& table);

// Releases the held range, if any.
void unlock_record(vellumData& table);

// Locks the current record, then reads it at the file position.
int lock_and_read_record(vellumData& table);

}  // namespace quillbox
