// Changing a tag's tree: inserting a key (splitting pages that overflow and
// growing a new root when a split reaches the top) and removing the entry at
// the tag's position. Pages are never merged or freed.
#pragma once

#include <cstdint>

#include "mdx/mdx_file.h"

namespace quillbox {

// Inserts (key, record) into the working tag, behind any equal keys. The key
// is as build_tag_key made it. 0; 222 when a unique tag holds the key already
// ("Would add duplicate") and 150 when the file is damaged: nothing is
// inserted; or the code of a header or page write that failed half-way.
[[nodiscard]] int tag_insert(MultiIndexFile& mdx, const uint8_t* key, int32_t record);

// Puts the entry (pointer, key) into the node's page at the node's entry and
// splits the page when it overflows, passing the left part's greatest key up.
// A null node stands above the root: the call makes a new root whose trailing
// pointer is `right`. 0, or the code of the first write that failed (the
// pages and headers written before it stay written).
[[nodiscard]] int node_insert(MultiIndexFile& mdx, PathNode* node, const uint8_t* key,
                              uint32_t pointer, uint32_t right);

// Removes the entry the working tag's position stands on from its leaf. 0;
// 150 when the position stands on no entry or the file is damaged; or the
// page write's code.
[[nodiscard]] int tag_delete_current(MultiIndexFile& mdx);

}  // namespace quillbox
