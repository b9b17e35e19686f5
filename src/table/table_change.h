// A change to an open table made whole or not at all. It keeps what the
// change may alter in memory (header image, record buffer, memo bookkeeping,
// the indexes' state) and opens a WriteJournal over every file written while
// it lives. When the change fails, undo() puts the files' bytes and the state
// back, so the table, its memo file and every index are as before the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/table.h"
#include "index/index_list.h"
#include "platform/write_journal.h"

namespace quillbox {

// Why a table of this version can be read here but not written; empty for
// the versions we write (0x03, 0x83, 0x8B).
std::string version_refusal(uint8_t version);

enum class ChangeOf { records, indexes };
// Whether the table refuses a change: any change when opened for reading only
// or of a version we don't write; a change of records also for the other
// reasons in write_refusal (a companion file missing, files a failed change
// left half-changed). The error text then says why.
bool refuses_changes(vellumData& table, ChangeOf what);

class TableChange {
 public:
  explicit TableChange(vellumData& table);
  ~TableChange();
  TableChange(const TableChange&) = delete;
  TableChange& operator=(const TableChange&) = delete;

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

  // The copies of a change that ended, kept for the thread's next: every
  // append and rewrite is a change, and copying then costs no allocation.
  struct Storage {
    std::vector<uint8_t> record;
    std::vector<MemoCounts> memo;
  };
  static thread_local Storage spare_;

  vellumData& table_;
  DbfHeader header_;
  std::vector<uint8_t> record_;
  uint32_t memo_next_block_;
  std::vector<MemoCounts> memo_;  // one per field, in field order
  IndexListState indexes_;
  WriteJournal journal_;
};

}  // namespace quillbox
