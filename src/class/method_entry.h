// What every method does first: announce itself when tracing is on, then
// empty the object's error text (whaterror excepted).
#pragma once

#include <cstdio>

#include "table/table.h"

namespace quillbox {

void trace_method(const char* source_file, int line, const char* method);

// Expands at the call site so the trace names the method's own source line.
#define VELLUM_METHOD_ENTRY(self, method)                  \
  do {                                                     \
    ::quillbox::trace_method(__FILE__, __LINE__, method);  \
    (self)->error_text[0] = '\0';                          \
  } while (0)

template <typename... Args>
void set_error_text(vellumData* self, const char* format, Args... args) {
  std::snprintf(self->error_text, sizeof self->error_text, format, args...);
}

// Methods that need an open table refuse a closed object with 1 and this text.
inline constexpr const char* kNotOpenText = "Table is not open";
bool require_open(vellumData* self);

}  // namespace quillbox
