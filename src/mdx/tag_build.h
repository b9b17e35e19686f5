// Filling a new tag from every record: gather all keys, sort them in memory,
// and write the pages bottom-up, each exactly once and full.
#pragma once

#include <cstdint>

#include "core/record_source.h"
#include "mdx/mdx_file.h"
#include "core/table.h"

namespace quillbox {


// Fills the working tag (which has no page yet) from all records. A unique
// tag keeps the first record of each key and leaves out the others ("Duplicate
// key not written to index file"). Afterwards the table stands again on the
// record it stood on. 0; 80 without memory for the sort; a record read's code;
// or the code of a page or header write that failed.
[[nodiscard]] int tag_build(vellumData& table, MultiIndexFile& mdx, RecordSource& records);

// Appends (pointer, key) to the node's page during a build. A full page is
// written, its greatest key passed up to the level above (made when missing,
// as the new root), and the node moves on to a fresh page. 0, or the code of
// a page write that failed.
[[nodiscard]] int build_append(MultiIndexFile& mdx, PathNode& node, const uint8_t* key,
                               uint32_t pointer);

}  // namespace quillbox
