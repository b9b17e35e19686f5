// A change of a table made in turn with every other writer of it, from the
// files as they are now rather than as they were when the table was opened.
#pragma once

#include "core/change_lock.h"
#include "core/table.h"

namespace quillbox {

// What a change touches, and so what it reads again once its turn has come.
enum class TurnScope {
  header,   // the header alone: the record count is read again
  records,  // records with memo texts and index entries: also the memo file's
            // next free block and every index's pages and tag headers
};

// A ChangeTurn (core/change_lock.h) that catches up with every file the
// scope touches (and, as every turn, settles the table's files at its end).
// Check status() before changing anything.
class TableTurn {
 public:
  TableTurn(vellumData& table, TurnScope scope);
  TableTurn(const TableTurn&) = delete;
  TableTurn& operator=(const TableTurn&) = delete;

  // As ChangeTurn::status and ChangeTurn::table_changed.
  int status() const { return status_; }
  bool table_changed() const { return turn_.table_changed(); }

 private:
  ChangeTurn turn_;
  int status_ = 0;
};

// Before the current record is rewritten: takes what the file holds for it
// now (another writer may have changed it since it was read) as the record
// being replaced: its index keys, and the memo blocks its fields name. The
// fields' new values in the buffer stay. 0 or the read's code; moves the file
// position.
int start_from_stored_record(vellumData& table);

}  // namespace quillbox
