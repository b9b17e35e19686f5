// A change to an open table made whole or not at all. It keeps what the
// change may alter in memory (header image, record buffer, memo bookkeeping,
// the indexes' state) and opens a WriteJournal over every file written while
// it lives. When the change fails, undo() puts the files' bytes and the state
// back, so the table, its memo file and every index are as before the call.
#pragma once

#include <cstdint>
#include <vector>

#include "core/table.h"
#include "index/index_list.h"
#include "platform/write_journal.h"

namespace quillbox {

class TableChange {
 public:
  explicit TableChange(vellumData& table);

  // Takes the change back after it failed with `code`, which it returns. The
  // error text, set by the step that failed, gets what became of the files:
  // all as before; or the files that could not be put back, which may no
  // longer match the table (writes to the table are refused from then on).
  int undo(int code);

 private:
  struct MemoCounts {
    uint16_t alloc_blocks;
    uint16_t used_blocks;
    uint8_t changed;
  };

  vellumData& table_;
  DbfHeader header_;
  std::vector<uint8_t> record_;
  uint32_t memo_next_block_;
  std::vector<MemoCounts> memo_;  // one per field, in field order
  IndexListState indexes_;
  WriteJournal journal_;
};

}  // namespace quillbox
