// The methods open, close and whaterror.
#include "class/method_entry.h"
#include "class/methods.h"
#include "table/table_open.h"

namespace quillbox {

int16_t vellum_open(vellumData* self, const char* file_name) {
  VELLUM_METHOD_ENTRY(self, "open");
  if (file_name == nullptr) file_name = "";
  TableOpenResult result = open_table_files(*self, file_name, TableAccess::read_write);
  if (result.os_rc != 0) {
    set_error_text(self, "Error will opening file %d", static_cast<int>(result.os_rc));
    return static_cast<int16_t>(result.os_rc);
  }
  if (result.header_rc != 0) return static_cast<int16_t>(result.header_rc);  // text set by the header read
  if (result.index_failed) set_error_text(self, "Error will opening production mdx file");
  return 0;
}

int16_t vellum_close(vellumData* self) {
  VELLUM_METHOD_ENTRY(self, "close");
  close_table_files(*self);
  return 0;
}

const char* vellum_whaterror(vellumData* self) {
  ::quillbox::trace_method(__FILE__, __LINE__, "whaterror");
  return self->error_text;
}

}  // namespace quillbox
