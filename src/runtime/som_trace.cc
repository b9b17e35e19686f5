#include "runtime/som_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/file_services.h"

extern "C" {

int SOM_TraceLevel = 0;

// Formats like printf and writes the text to standard output through the file
// services, so tests can capture it. Returns the number of characters printed.
int somPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    quillbox::file_services().print(text);
  }
  va_end(again);
  return length;
}

}  // extern "C"
