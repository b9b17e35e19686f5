// SOMError: the runtime's error routine, a variable a program may set to its
// own handler. The default prints the code and ends the program on a fatal one.
#include <cstdlib>

#include "quillbox/som.h"

namespace {

void default_error_handler(int code, const char* file_name, int line_number) {
  somPrintf("SOM error %d in \"%s\" at line %d\n", code, file_name ? file_name : "?",
            line_number);
  if (SOM_IsFatal(code)) std::exit(EXIT_FAILURE);
}

}  // namespace

extern "C" {
somErrorHandler* SOMError = default_error_handler;
}
