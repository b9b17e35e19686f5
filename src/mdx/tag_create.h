// Adding a tag to a table's multiple-index file and filling it from the records.
#pragma once

#include <cstdint>
#include <string>

#include <quillbox/engine.h>

#include "core/index_settings.h"
#include "core/record_source.h"
#include "core/table.h"
#include "mdx/mdx_file.h"

namespace quillbox {

// tag_create (quillbox/engine.h), with the table's records to build from. It
// makes every check before any change; a file error after that leaves the tag
// counted and in memory with what it has. Besides the codes listed there: 165
// a key of no bytes; 150, 152, 153, 154, 155 file errors; or the build's code.
[[nodiscard]] int tag_create(vellumData& table, const char* name, const char* expression, RecordSource& records);

// The checks tag_create makes before it changes anything, against the
// table's first index when that is a multiple-index file (without one, only
// name and key): 0, or the code tag_create would refuse with, after its
// message. Nothing is written.
[[nodiscard]] int check_new_tag(const vellumData& table, const char* name, const char* expression);

// What a tag is made from: its name, its key expression and whether it
// admits each key once.
struct TagDefinition {
  std::string name;
  std::string expression;
  bool unique = false;
};

// tag_create on a given file of the index list, with the definition's own
// unique byte. The same checks, changes and results.
[[nodiscard]] int add_tag(vellumData& table, MultiIndexFile& mdx, const TagDefinition& definition,
                          RecordSource& records);

}  // namespace quillbox
