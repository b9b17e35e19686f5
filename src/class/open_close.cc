// The methods open, close and whaterror, and the engine's read-only open.
#include "class/method_entry.h"
#include "class/methods.h"
#include "table/table_open.h"

namespace quillbox {

namespace {

int16_t open_with_access(vellumData* self, const char* file_name, TableAccess access) {
  if (file_name == nullptr) file_name = "";
  TableOpenResult result = open_table_files(*self, file_name, access);
  if (result.os_rc != 0) {
    set_error_text(*self, "Error will opening file %d", static_cast<int>(result.os_rc));
    return static_cast<int16_t>(result.os_rc);
  }
  if (result.header_rc != 0) return static_cast<int16_t>(result.header_rc);  // text set by the header read
  // Both warnings are kept when both apply; the exact index text comes first.
  const char* index_warning = result.index_failed ? "Error will opening production mdx file" : "";
  if (result.count_fitted) {
    set_error_text(*self, "%s%sTable header counts %u records but the file holds %u", index_warning,
                   result.index_failed ? "; " : "", self->header_record_count, self->record_count());
  } else if (result.index_failed) {
    set_error_text(*self, "%s", index_warning);
  }
  return 0;
}

}  // namespace

int16_t vellum_open(vellumData* self, const char* file_name) {
  VELLUM_METHOD_ENTRY(self, "open");
  return open_with_access(self, file_name, TableAccess::read_write);
}

// The engine's read-only open is the open method with another access.
int open_table_read_only(vellumData& table, const char* file_name) {
  table.error_text[0] = '\0';
  return open_with_access(&table, file_name, TableAccess::read_only);
}

int close_table_read_only(vellumData& table) { return close_table_files(table); }

// A header that can't be written back is reported; the files are closed all the same.
int16_t vellum_close(vellumData* self) {
  VELLUM_METHOD_ENTRY(self, "close");
  return close_table_files(*self) == 0 ? 0 : 1;
}

const char* vellum_whaterror(vellumData* self) {
  VELLUM_TRACE("whaterror");
  return self->error_text;
}

}  // namespace quillbox
