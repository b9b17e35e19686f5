// Making every tag of a multiple-index file anew from the records.
#pragma once

#include "core/record_source.h"
#include "core/table.h"
#include "mdx/mdx_file.h"

namespace quillbox {

// Throws away every tag's pages and creates the tags again, in their order,
// from their names, key expressions and unique bytes; the new pages start at
// block 4, over the old ones, and the file ends behind the last of them. The
// controlling tag stays the tag of that name. A file whose pages are damaged
// is rebuilt the same way: only the tag table and tag headers are read.
//
// Every record is read once before anything changes: a record that can't be
// read leaves the file as it was, and its read's code is the result. A tag
// that can't be made again (no memory to sort its keys, a field the table no
// longer has, a file error) is taken out of the file with a message naming
// it, never left with part of its entries; the others are still made. 0, or
// the first failure's code. A file holding a tag whose keys this library
// can't build (dBASE IV's decimal numbers and day numbers) is left as it
// was: kIndexNotKept.
[[nodiscard]] int tag_rebuild_all(vellumData& table, MultiIndexFile& mdx, RecordSource& records);

}  // namespace quillbox
