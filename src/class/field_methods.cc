// The methods getfld and setfld.
#include "class/method_entry.h"
#include "class/methods.h"

namespace quillbox {

int16_t vellum_getfld(vellumData* self, const char*, char* value) {
  VELLUM_METHOD_ENTRY(self, "getfld");
  if (value != nullptr) value[0] = '\0';
  set_error_text(self, "Field access is not available yet");
  return 1;
}

int16_t vellum_setfld(vellumData* self, const char*, const char*) {
  VELLUM_METHOD_ENTRY(self, "setfld");
  set_error_text(self, "Field access is not available yet");
  return 1;
}

}  // namespace quillbox
