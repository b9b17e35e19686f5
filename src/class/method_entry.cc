#include "class/method_entry.h"

#include <cstring>

#include "runtime/som_trace.h"

namespace quillbox {

void trace_method(const char* source_file, int line, const char* method) {
  const char* base = std::strrchr(source_file, '/');
  somPrintf("\"%s\": %d:\tIn %s:%s \n", base != nullptr ? base + 1 : source_file, line, "vellum", method);
}

bool require_open(vellumData* self) {
  if (self->is_open()) return true;
  set_error_text(*self, "%s", kNotOpenText);
  return false;
}

}  // namespace quillbox
