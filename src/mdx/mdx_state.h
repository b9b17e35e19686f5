// What a change to a multiple-index file alters of it in memory, kept before
// the change so that it can be put back when the change is taken back: the
// file header, the tags (a tag create adds one) with their headers, the keys
// and records their positions stand on, and the damage mark.
#pragma once

#include <cstdint>
#include <vector>

#include "mdx/mdx_file.h"

namespace quillbox {

struct MdxState {
  struct Tag {
    TagHeader header;
    int32_t current_recno = 0;
    uint8_t current_key[kMaxKeyLength + 2] = {};
  };
  MdxHeader header;
  std::vector<Tag> tags;
  bool damaged = false;
};

MdxState save_mdx_state(const MultiIndexFile& mdx);

// Puts the state back; tags added since it was saved are dropped. With
// `pages_changed` (pages may have changed in memory, and the file's bytes
// were put back since), or after a page read failed during the change, every
// tag's path is read again from the root down its leftmost pages, since pages
// held in memory may hold what the change made or a page that could not be
// read; a page that can't be read now marks the file damaged.
void restore_mdx_state(MultiIndexFile& mdx, const MdxState& state, bool pages_changed);

}  // namespace quillbox
