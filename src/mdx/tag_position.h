// Where a tag stands, kept before work that may be called off and put back
// when it is: the page and entry of each level of the tag's path, the level
// its position lies on, its current key and record.
#pragma once

#include <cstdint>
#include <vector>

#include "mdx/mdx_file.h"

namespace quillbox {

struct TagPosition {
  struct Level {
    uint32_t block = 0;
    uint32_t entry = 0;
  };
  std::vector<Level> levels;  // from the root down; empty while the tag has no page
  size_t leaf_level = 0;
  uint8_t current_key[kMaxKeyLength + 2] = {};
  int32_t current_recno = 0;
};

TagPosition save_position(const IndexTag& tag);

// Puts the tag back where it stood. Only searches and steps may have moved it
// since (the pages are as they were): a level now holding another page reads
// its page again.
void restore_position(MultiIndexFile& mdx, IndexTag& tag, const TagPosition& position);

// Every tag's position and the working tag, put back together.
class FilePosition final : public IndexPosition {
 public:
  explicit FilePosition(MultiIndexFile& mdx);
  void put_back() override;

 private:
  MultiIndexFile& mdx_;
  IndexTag* working_tag_;
  std::vector<TagPosition> tags_;  // in tag order
};

}  // namespace quillbox
