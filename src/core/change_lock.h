// Taking turns with other writers of a table, in this process or another.
//
// Every change of a table (a record appended or rewritten with its memo texts
// and index entries, a tag built, the header written at close) runs while its
// handle holds an exclusive lock on one byte of the table file far past any
// record, where record locks never reach. A reader holds a shared lock on the
// same byte while it brings in a record and its memo texts, so that it never
// sees half of a change. Neither lock touches record bytes: reading a record
// nobody locked with lock_record is never refused by them.
#pragma once

#include <cstdint>

#include "core/table.h"

namespace quillbox {

// The byte the change lock holds: the last whole byte a 32-bit lock offset
// names. A table whose records reached it could not be locked record by
// record anyway.
inline constexpr uint32_t kChangeLockOffset = 0xFFFFFFFE;

// Takes the change lock, waiting up to `change_lock_timeout` milliseconds for
// another writer. Nested takes by the same table count. 0, or kTableBusy
// when the wait ran out (nothing is held then).
int take_change_lock(vellumData& table);
void release_change_lock(vellumData& table);
// Whether the table holds its change lock now.
inline bool holds_change_lock(const vellumData& table) { return table.change_depth > 0; }

// The reader's turn: a shared lock on the same byte, unless the table holds
// the change lock already (a write reads its own table). 0 or kTableBusy.
int take_read_lock(vellumData& table);
void release_read_lock(vellumData& table);

}  // namespace quillbox
