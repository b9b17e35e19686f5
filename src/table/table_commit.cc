#include "table/table_commit.h"

#include <quillbox/engine.h>

#include "core/change_lock.h"
#include "core/header.h"
#include "core/lease_keeper.h"
#include "platform/file_services.h"

namespace quillbox {
namespace {

uint32_t flush_file(vellumData& table, FileHandle handle, const std::string& name, uint32_t first_failure) {
  if (handle == 0) return first_failure;
  uint32_t rc = DosResetBuffer(handle);
  if (rc == 0 || first_failure != 0) return first_failure;
  set_error_text(table, "Unable to flush %s to the disk, rc = %3.3d", name.c_str(), static_cast<int>(rc));
  return rc;
}

}  // namespace

int flush_table_files(vellumData& table) {
  uint32_t failure = flush_file(table, table.memo_handle, table.memo_name, 0);
  for (auto& index : table.index_list) {
    failure = flush_file(table, index->file_handle, index->file_name, failure);
  }
  failure = flush_file(table, table.table_handle, table.table_path, failure);
  return static_cast<int>(failure);
}

void end_bulk_hold(vellumData& table) {
  if (!table.bulk_hold) return;
  table.bulk_hold = false;
  settle_table_files(table);
  // The hold kept the lock between calls, not the table's turn.
  enter_turn(table);
  release_change_lock(table);
}

void set_bulk_mode(vellumData& table, bool on) {
  // A bulk load keeps the lock its own way, to its commit points.
  if (on) forget_lease(table);
  table.bulk = on;
}

bool bulk_mode(const vellumData& table) { return table.bulk; }

int commit_table(vellumData& table) {
  if (!table.is_open()) return kInvalidHandle;
  if (table.read_only) return 0;
  // A bulk load's appends are counted in the header here (see commit_append).
  int rc = table.bulk_hold && table.changed ? write_header(table) : 0;
  int flushed = flush_table_files(table);
  end_bulk_hold(table);
  return rc != 0 ? rc : flushed;
}

}  // namespace quillbox
