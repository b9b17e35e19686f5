// Making a new, empty multiple-index file for a table.
#pragma once

#include <cstdint>

#include <quillbox/engine.h>

#include "core/index_settings.h"
#include "core/table.h"

namespace quillbox {

// mdx_create (quillbox/engine.h) writes the header and 512 zero bytes; its
// result is then 150 for the header write or the system's code of that
// zero-filling write. A failed file is taken out of the index list again, and
// deleted when the call created it.

}  // namespace quillbox
