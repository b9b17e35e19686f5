// The access and sharing parts of the mode every file of a table is opened
// with (table, memo and index files). One copy for the process: each table
// open sets them before it opens anything; 0 until the first open.
#pragma once

#include <cstdint>

namespace quillbox {

extern uint32_t access_mode;
extern uint32_t share_mode;

}  // namespace quillbox
