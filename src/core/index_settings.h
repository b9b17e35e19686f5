// Process-wide settings for the index files the engine creates, shared by key
// files and multiple-index files. Both start at 0.
#pragma once

#include <cstdint>

namespace quillbox {

// The unique byte a new key file or tag receives.
extern uint8_t create_unique;

// What creating an index file does when it exists already, as the low four
// bits of the open flags: 0 fail, 1 open it, 2 replace it.
extern uint32_t exists_action;

}  // namespace quillbox
