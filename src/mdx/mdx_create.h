// Making a new, empty multiple-index file for a table.
#pragma once

#include <cstdint>

#include <quillbox/engine.h>

#include "core/index_settings.h"
#include "core/table.h"

namespace quillbox {

// mdx_create (quillbox/engine.h) writes the header and 512 zero bytes; its
// result is then the system's code of that zero-filling write.

}  // namespace quillbox
