// What every method does first: announce itself when tracing is on, then
// empty the object's error text (whaterror excepted).
#pragma once

#include <quillbox/som.h>

#include "core/table.h"

namespace quillbox {

// Prints the method's trace line (SOM_TraceLevel above 0).
void trace_method(const char* source_file, int line, const char* method);

// Expand at the call site so the trace names the method's own source line;
// with tracing off (the rule) a trace costs one test. whaterror traces
// alone: it keeps the error text.
#define VELLUM_TRACE(method)                                                        \
  do {                                                                              \
    if (SOM_TraceLevel > 0) ::quillbox::trace_method(__FILE__, __LINE__, method);   \
  } while (0)
#define VELLUM_METHOD_ENTRY(self, method) \
  do {                                    \
    VELLUM_TRACE(method);                 \
    (self)->error_text[0] = '\0';         \
  } while (0)

// Methods that need an open table refuse a closed object with 1 and this text.
inline constexpr const char* kNotOpenText = "Table is not open";
bool require_open(vellumData* self);

}  // namespace quillbox
