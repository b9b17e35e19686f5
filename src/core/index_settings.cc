// The settings' public setters live here too (quillbox/engine.h).
#include "core/index_settings.h"

#include <quillbox/engine.h>

#include "platform/file_services.h"

namespace quillbox {

uint8_t create_unique = 0;
uint32_t exists_action = kExistsFail;

void set_create_unique(bool unique) { create_unique = unique ? 1 : 0; }
void set_exists_action(uint32_t action) { exists_action = action & 0xF; }

}  // namespace quillbox
