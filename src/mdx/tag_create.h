// Adding a tag to a table's multiple-index file and filling it from the records.
#pragma once

#include <cstdint>

#include <quillbox/engine.h>

#include "core/index_settings.h"
#include "core/record_source.h"
#include "core/table.h"

namespace quillbox {

// tag_create (quillbox/engine.h), with the table's records to build from. It
// makes every check before any change; a file error after that leaves the tag
// counted and in memory with what it has. Besides the codes listed there: 165
// a key of no bytes; 150, 152, 153, 154 file errors; or the build's code.
int tag_create(vellumData& table, const char* name, const char* expression, RecordSource& records);

}  // namespace quillbox
