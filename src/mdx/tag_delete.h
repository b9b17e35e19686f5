// Taking one tag out of a multiple-index file.
#pragma once

#include "mdx/mdx_file.h"

namespace quillbox {

// Removes the tag of that name (any letter case): the descriptors behind it
// move one slot down, their links follow their new places, the slot the last
// one leaves is cleared and the header counts one tag less. The tag's pages
// stay in the file, unused. When it was the controlling tag the file has none
// afterwards; the last tag leaves a file of no tags, which opens as such.
// 0; kNoSuchTag ("Can not find tagname"); a descriptor or header write's code
// after its message, the file then counts as damaged.
[[nodiscard]] int tag_delete(MultiIndexFile& mdx, const char* name);

// The tag of that name (any letter case), or null.
IndexTag* find_tag(MultiIndexFile& mdx, const char* name);

}  // namespace quillbox
