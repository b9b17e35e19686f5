// Changing a key file's tree: inserting a (key, record) pair, with page splits
// up to a new root, and removing the entry a search stopped on. Pages are
// never merged or freed; every changed page and every change of the anchor is
// written at once.
#pragma once

#include <cstdint>

#include "ndx/key_file.h"

namespace quillbox {

// Inserts the key (in stored form) with the record number at its place in key
// order, behind the equal keys of its leaf. 0; kDuplicateKey after "Would add
// duplicate" when the key file is unique and holds the key (nothing
// inserted); kKeyFileError when the file is damaged or full (nothing
// inserted) or a write failed (the change stands in memory).
int insert_key(KeyFile& key_file, const uint8_t* key, int32_t record);

// Puts one entry into the page of `node` at the node's position, splitting
// the page when it overflows and passing the split up to the parent. Without
// pages the entry becomes the root leaf; with `left` and `record` both above
// 0 a new root is made over the old one (entry 1 leads left to `left`, the
// trailing pointer to block `record`) and `node` is not used. Otherwise
// `right`, when above 0, becomes the left page of the entry behind the new
// one. 0, or kKeyFileError when a write failed or no block is left.
int insert_entry(KeyFile& key_file, KeyPage* node, const uint8_t* key, uint32_t left,
                 uint32_t right, int32_t record);

// Removes the entry at the current node's position. 0; kKeyFileError when a
// write failed or the file is damaged; kInvalidParameter when the position
// is on no leaf entry (nothing removed).
int delete_current_key(KeyFile& key_file);

}  // namespace quillbox
