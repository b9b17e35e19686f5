#include "table/table_open.h"

#include <cstring>
#include <string>

#include "index/index_list.h"
#include "memo/memo_phases.h"
#include "platform/companion_names.h"
#include "platform/file_services.h"
#include "core/change_lock.h"
#include "core/header.h"
#include "core/lease_keeper.h"
#include "table/table_change.h"
#include "table/table_commit.h"
#include "table/table_turn.h"

namespace quillbox {

namespace {

void release_table_state(vellumData& table) {
  table.table_handle = 0;
  table.owns_files = 0;
  table.memo_name.clear();
  table.field_table.clear();
  table.field_names.clear();
  table.record_buffer.clear();
  table.incoming_record.clear();
  table.has_memo = 0;
  table.null_flags_field = -1;
  table.current_record = 0;
  table.lock_offset = 0;
  table.lock_length = 0;
  table.change_depth = 0;
  table.bulk_hold = false;
  table.write_refusal.clear();
  table.changed = false;
  table.table_watch.forget();
  table.memo_watch.forget();
  table.read_ahead = ReadAhead{};
}

// A table that can be read but would lose something when written: writes
// are refused with the first reason found.
void refuse_changes(vellumData& table, const std::string& reason) {
  if (table.write_refusal.empty()) table.write_refusal = reason;
}

// What the table holds in memory matches its files as they are now.
void look_at_files(vellumData& table) {
  table.table_watch.look(table.table_handle);
  if (table.memo_handle != 0) table.memo_watch.look(table.memo_handle);
  for (auto& index : table.index_list) index->watch.look(index->file_handle);
}

}  // namespace

std::string production_index_name(const std::string& table_file_name) {
  const std::string& name = table_file_name;
  // Only a dot in the file's own name starts its extension, not one in a folder name.
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(0, dot) + ".mdx";
}

TableOpenResult open_table_files(vellumData& table, const char* file_name, TableAccess access) {
  TableOpenResult result;
  // The table open before, if any, is closed first; its header failing to
  // be written is this open's failure (the error text names that table).
  result.header_rc = close_table_files(table);
  if (result.header_rc != 0) return result;

  table.open_mode = kDenyNone | (access == TableAccess::read_write ? kAccessReadWrite : kAccessReadOnly);
  FileHandle handle = 0;
  uint32_t action = 0;
  result.os_rc = DosOpen(file_name, kExistsOpen, table.open_mode | cache_mode(table),
                         &handle, &action);
  if (result.os_rc != 0) return result;

  table.table_handle = handle;
  table.owns_files = 1;
  table.read_only = access != TableAccess::read_write;
  table.table_path = file_name;
  // The files are read while no writer is at work, so they are of one
  // version, and what is read stands for the files as they are.
  LockRange held;
  bool one_version = take_read_lock(table, &held) == 0;
  result.header_rc = read_header(table);
  if (result.header_rc != 0) {
    if (one_version) release_read_lock(table, held);
    forget_lease(table);
    DosClose(handle);
    release_table_state(table);
    return result;
  }

  result.count_fitted = fit_record_count_to_file(table);
  refuse_changes(table, version_refusal(table.header.version()));
  // FoxPro tables use byte 28 for flags of their own (a structural .cdx, a
  // memo file); it names no .mdx there.
  if (table.header.production_mdx() != 0 && !is_foxpro_family(table.header.version()) &&
      access != TableAccess::inspect) {
    std::string index_name = find_companion(file_name, production_index_name);
    if (index_name.empty() || open_production_index(table, index_name.c_str()) != 0) {
      result.index_failed = true;
      refuse_changes(table, "Production index " + index_name + " could not be opened: its tags would miss the changes");
    }
  }
  if (table.has_memo == 1 && open_table_memo(table, file_name) != 0) {
    table.has_memo = 0;
    refuse_changes(table, "Memo file " + table.memo_name + " could not be opened: memo texts would be lost");
  }
  table.current_record = 0;
  if (one_version) {
    look_at_files(table);
    release_read_lock(table, held);
  }
  return result;
}

int close_table_files(vellumData& table) {
  int rc = 0;
  if (table.owns_files == 1) {
    if (!table.read_only && table.changed) {
      // The header takes the record count in the file now: other writers may
      // have appended since this table last looked.
      TableTurn turn(table, TurnScope::header);
      rc = turn.status() != 0 ? turn.status() : write_header(table);
    }
    // In bulk mode closing is a commit point: what the table wrote reaches the disk.
    if (table.bulk && !table.read_only) {
      std::string header_failure = rc != 0 ? table.error_text : "";
      int flushed = flush_table_files(table);
      if (rc == 0) rc = flushed;
      else set_error_text(table, "%s", header_failure.c_str());  // the first failure is the one told
    }
    end_bulk_hold(table);
    forget_lease(table);
    close_table_memo(table);
    DosClose(table.table_handle);
  }
  release_table_state(table);
  close_indexes(table);
  return rc;
}

}  // namespace quillbox
