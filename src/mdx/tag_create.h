// Adding a tag to a table's multiple-index file and filling it from the records.
#pragma once

#include <cstdint>

#include <quillbox/engine.h>

#include "core/record_source.h"
#include "core/table.h"

namespace quillbox {

// The unique byte a new tag receives. Process-wide; 0 at start.
extern uint8_t create_unique;

// tag_create (quillbox/engine.h), with the table's records to build from. It
// makes every check before any change; a file error after that leaves the tag
// counted and in memory with what it has. Besides the codes listed there: 165
// a key of no bytes; 150, 152, 153, 154, 155 file errors; or the build's code.
// The checks tag_create makes before it changes anything, against the
// table's first index when that is a multiple-index file (without one, only
// name and key): 0, or the code tag_create would refuse with, after its
// message. Nothing is written.
[[nodiscard]] int check_new_tag(const vellumData& table, const char* name, const char* expression);

[[nodiscard]] int tag_create(vellumData& table, const char* name, const char* expression, RecordSource& records);

}  // namespace quillbox
