// The engine's own table objects: opened and closed without a vellum object,
// kept in one process-wide list; and the raw end positioning and record write.
#include <strings.h>

#include <new>

#include <quillbox/engine.h>

#include "core/change_lock.h"
#include "core/header.h"
#include "platform/messages.h"
#include "table/record_io.h"
#include "table/table_open.h"

namespace quillbox {

vellumData* table_list = nullptr;

namespace {

void unlink_table(vellumData* table) {
  for (vellumData** link = &table_list; *link != nullptr; link = &(*link)->next_table) {
    if (*link == table) {
      *link = table->next_table;
      table->next_table = nullptr;
      return;
    }
  }
}

}  // namespace

vellumData* new_table_object() {
  auto* table = new (std::nothrow) vellumData;
  if (table == nullptr) {
    print_message("alloc error");
    return nullptr;
  }
  vellumData** link = &table_list;
  while (*link != nullptr) link = &(*link)->next_table;
  *link = table;
  return table;
}

vellumData* open_table(const char* file_name) {
  if (file_name == nullptr) return nullptr;
  vellumData* table = new_table_object();
  if (table == nullptr) return nullptr;
  TableOpenResult opened = open_table_files(*table, file_name, TableAccess::read_write);
  if (opened.os_rc != 0) print_message("Error will opening file %d", static_cast<int>(opened.os_rc));
  if (opened.ok() && opened.index_failed) print_message("Error will opening production mdx file");
  // Unlike the class's open, a table whose memo file is missing is refused.
  if (!opened.ok() || (has_memo_fields(*table) && table->has_memo == 0)) {
    close_table(table);
    return nullptr;
  }
  return table;
}

vellumData* find_table(const char* name) {
  if (name == nullptr) return nullptr;
  for (vellumData* table = table_list; table != nullptr; table = table->next_table) {
    if (strcasecmp(table->table_name.c_str(), name) == 0) return table;
  }
  return nullptr;
}

void set_table_name(vellumData& table, const char* name) { table.table_name = name ? name : ""; }

int close_table(vellumData* table) {
  if (table == nullptr) return 0;
  // A header or flush that failed is reported: the table goes all the same.
  int rc = close_table_files(*table);
  unlink_table(table);
  delete table;
  return rc;
}

void close_all_tables() {
  while (table_list != nullptr) close_table(table_list);
}

int seek_end(vellumData& table) {
  if (int rc = catch_up_record_count(table); rc != 0) return rc;
  table.current_record = static_cast<int32_t>(table.record_count());
  uint64_t position = 0;
  uint32_t os_rc = DosSetFilePtr(table.table_handle, record_offset(table, table.current_record + 1),
                                 SeekOrigin::begin, &position);
  if (os_rc != 0) {
    print_message("Unable to reposition at end of file rc = %3.3d", static_cast<int>(os_rc));
    return kSeekFailed;
  }
  return 0;
}

uint32_t write_record_raw(vellumData& table) {
  ChangeTurn turn(table);
  if (turn.status() != 0) return static_cast<uint32_t>(turn.status());
  // The caller's bytes may go over the header or the end-of-file marker.
  forget_own_writes(table);
  uint32_t written = 0;
  uint32_t rc = DosWrite(table.table_handle, table.record_buffer.data(), table.record_length(),
                         &written);
  return rc == 0 && written != table.record_length() ? uint32_t{kDiskFull} : rc;
}

}  // namespace quillbox
