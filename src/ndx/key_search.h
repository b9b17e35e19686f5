// Moving in a key file's tree: searching from the root for a key with one of
// four kinds of target, and stepping a level's node one entry on or back.
#pragma once

#include <cstdint>

#include "core/index_key.h"
#include "ndx/key_file.h"

namespace quillbox {

// Search targets: the first entry whose key is not less than the search key
// (its record number), the first whose key is greater, or whether an equal
// key exists. A target above 0 asks for the entry of an equal key whose
// record number it is.
inline constexpr int32_t kFirstAtLeast = 0;
inline constexpr int32_t kFirstGreater = -1;
inline constexpr int32_t kExactKey = -2;

// Searches from `node` (callers pass the root node) and leaves current_node
// and its position where the search stopped, current_key holding the last key
// it passed. Results:
//   kFirstAtLeast   the entry's record number; 0 when no key is at least the search key
//   kFirstGreater   the entry's record number; 0 when the leaf reached ends first
//                   (the position then lies behind its last entry, where a greater
//                   key goes)
//   kExactKey       kExactKey when an equal key exists; -1 when the first key at
//                   least the search key is greater; 0 when there is none
//   n > 0           n when the entry of an equal key and record n exists; -1 when
//                   a greater key comes first; 0 when the keys end first
// -1 for every target when the file has no page or is damaged. Equal keys and
// the first key at least the search key are followed onto the next leaves.
int32_t search_key(KeyFile& key_file, const SearchKey& key, KeyPage* node, int32_t target);

// Step the node one entry on (or back), crossing into the neighbouring page
// through the levels above; empty leaves are passed over. The result: the
// record number of the new entry, or on an interior level its child's block;
// -1 at the end (start) of the file. On -1 `next_key` leaves the node behind
// its last entry, `previous_key` before its first.
int32_t next_key(KeyFile& key_file, KeyPage* node);
int32_t previous_key(KeyFile& key_file, KeyPage* node);

// Places the chain down the leftmost pages before the first entry, or down
// the rightmost pages behind the last; next_key (previous_key) then steps onto
// the first (last) entry.
enum class KeyEdge { before_first, behind_last };
void key_to_edge(KeyFile& key_file, KeyEdge edge);

// Most steps a walk over the whole file can take when it is sound: every page
// full. Walks stop there, so a file whose pages are linked in circles or many
// times over can't hold them.
uint64_t step_limit(const KeyFile& key_file);

// The key of the entry the node stands on.
const uint8_t* key_at(KeyFile& key_file, KeyPage& node);

}  // namespace quillbox
