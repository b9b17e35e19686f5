// What a change to a multiple-index file alters of it in memory, kept before
// the change so that it can be put back when the change is taken back: the
// file header, the tags (a tag create adds one) with their headers and where
// each stands (its path, key and record), the working tag and the damage mark.
#pragma once

#include <cstdint>
#include <vector>

#include "mdx/mdx_file.h"
#include "mdx/tag_position.h"

namespace quillbox {

struct MdxState {
  struct Tag {
    TagHeader header;
    TagPosition position;
  };
  MdxHeader header;
  std::vector<Tag> tags;
  size_t working_tag = SIZE_MAX;  // its place among the tags; SIZE_MAX: none
  bool damaged = false;
};

MdxState save_mdx_state(const MultiIndexFile& mdx);

// Puts the state back; tags added since it was saved are dropped, and every
// tag stands where it stood. With `pages_changed` (pages may have changed in
// memory, and the file's bytes were put back since), or after a page read
// failed during the change, every tag's path is read again from the file,
// since pages held in memory may hold what the change made or a page that
// could not be read; a page that can't be read now marks the file damaged.
void restore_mdx_state(MultiIndexFile& mdx, const MdxState& state, bool pages_changed);

}  // namespace quillbox
