// Where a tag stands, kept before work that may be called off and put back
// when it is: the page and entry of each level of the tag's path, the level
// its position lies on, its current key and record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mdx/mdx_file.h"

namespace quillbox {

struct TagPosition {
  struct Level {
    uint32_t block = 0;
    uint32_t entry = 0;
  };
  // From the root down; none while the tag has no page. Kept in place, since
  // every change keeps the position of every tag of the file.
  std::array<Level, kMaxTreeDepth> levels;
  size_t level_count = 0;
  size_t leaf_level = 0;
  uint8_t current_key[kMaxKeyLength + 2] = {};
  int32_t current_recno = 0;
};

TagPosition save_position(const IndexTag& tag);

// Puts the tag back where it stood. The pages on its path must be as in the
// file (only searches and steps moved it since, or the path was read anew):
// a level now holding another page reads its page again. False when such a
// read failed.
[[nodiscard]] bool restore_position(MultiIndexFile& mdx, IndexTag& tag, const TagPosition& position);

}  // namespace quillbox
