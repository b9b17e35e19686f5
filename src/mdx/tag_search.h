// Moving a tag's position: searching from the root for a key, and stepping to
// the next or previous entry across pages.
#pragma once

#include <cstdint>

#include "mdx/mdx_file.h"
#include "mdx/tag_key.h"

namespace quillbox {

// Mode of a search that asks only whether an equal key exists.
inline constexpr int32_t kExactMatch = -2;

// Moves the tag's position to the first entry whose key is not less than the
// search key, starting at `node` (callers pass the tag's root), and makes the
// tag the file's working tag. Result: that entry's record number; 0 when every
// key of the tag is smaller (the position then stands behind the last entry);
// -1 when the tag has no page; -2 in kExactMatch mode when the entry's key is
// equal, and then the tag's current key stays as it was. Any other mode is a
// plain search.
int32_t tag_search(MultiIndexFile& mdx, IndexTag& tag, const SearchKey& key, PathNode* node,
                   int32_t mode);
int32_t tag_search(MultiIndexFile& mdx, IndexTag& tag, const char* text, PathNode* node,
                   int32_t mode);

// Step the working tag's position one entry on or back (callers pass the
// tag's leaf); empty leaves are passed over. Result: the record number of the
// new entry (a child's block when called on an interior level), or -1 at the
// end or start of the tag.
int32_t tag_next(MultiIndexFile& mdx, PathNode* node);
int32_t tag_previous(MultiIndexFile& mdx, PathNode* node);

// Place the tag's position before its first entry, or behind its last, so
// that a step on (or back) reaches that entry. Result: 0; -1 when the tag has
// no page or a page on the way fails its checks.
int32_t tag_rewind(MultiIndexFile& mdx, IndexTag& tag);
int32_t tag_to_end(MultiIndexFile& mdx, IndexTag& tag);

// Most steps a walk over the tag can take in a sound file: every page full.
// Walks stop there, so a file whose pages point in circles can't hold them.
uint64_t step_limit(const MultiIndexFile& mdx, const IndexTag& tag);

}  // namespace quillbox
