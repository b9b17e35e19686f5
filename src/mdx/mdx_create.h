// Making a new, empty multiple-index file for a table.
#pragma once

#include <cstdint>

#include <quillbox/engine.h>

#include "core/table.h"

namespace quillbox {


// What creating the file does when it exists already, as the low four bits of
// the open flags: 0 fail, 1 open it, 2 replace it. Process-wide; 0 at start.
extern uint32_t exists_action;

// mdx_create (quillbox/engine.h) writes the header and 512 zero bytes; its
// result is then 150 for the header write or the system's code of that
// zero-filling write. A failed file is taken out of the index list again, and
// deleted when the call created it.

}  // namespace quillbox
