// Adding a tag to a table's multiple-index file and filling it from the records.
#pragma once

#include <cstdint>

#include <quillbox/engine.h>

#include "index/record_source.h"
#include "table/table.h"

namespace quillbox {

// Result codes of a refused definition.
inline constexpr int kInvalidTagName = 1;
inline constexpr int kFieldNotKeyable = 162;  // memo, logical or float field
inline constexpr int kTagNameInUse = 163;     // also a field the table lacks
inline constexpr int kKeyTooShort = 165;
inline constexpr int kKeyTooLong = 166;

// The unique byte a new tag receives. Process-wide; 0 at start.
extern uint8_t create_unique;

// tag_create (quillbox/engine.h), with the table's records to build from. It
// makes every check before any change; a file error after that leaves the tag
// counted and in memory with what it has. Besides the codes listed there: 165
// a key of no bytes; 150, 152, 153, 154 file errors; or the build's code.
int tag_create(vellumData& table, const char* name, const char* expression, RecordSource& records);

}  // namespace quillbox
