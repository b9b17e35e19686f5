/*
 * Formats into a stack buffer, again into a string when the text is longer, and prints through the
 * file services.
 */
#include "platform/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/file_services.h"

namespace quillbox {

void print_message(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  // The first formatting uses up `args`, so a second needs its own copy.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length leaves out the closing zero: 511 characters still fit, 512 don't.
  if (static_cast<size_t>(length) < sizeof small) {
    file_services().print(std::string_view(small, length));
  } else {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    file_services().print(text);
  }
  va_end(again);
}

}  // namespace quillbox
