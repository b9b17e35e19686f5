// What a change to a multiple-index file alters of it in memory, kept before
// the change so that it can be put back when the change is called off or
// taken back: the file header, the tags (a tag create adds one) with their
// headers and where each stands (its path, key and record), the working tag
// and the damage mark.
#pragma once

#include <cstdint>
#include <vector>

#include "mdx/mdx_file.h"
#include "mdx/tag_position.h"

namespace quillbox {

class MdxState final : public IndexState {
 public:
  explicit MdxState(MultiIndexFile& mdx);

  // Tags added since are dropped, and every tag stands where it stood. With
  // `files_changed`, or after a page read failed during the change, every
  // tag's path is read again from the file, since pages held in memory may
  // hold what the change made or a page that could not be read.
  void put_back(bool files_changed) override;

 private:
  struct Tag {
    TagHeader header;
    TagPosition position;
  };
  MultiIndexFile& mdx_;
  MdxHeader header_;
  std::vector<Tag> tags_;
  size_t working_tag_ = SIZE_MAX;  // its place among the tags; SIZE_MAX: none
  bool damaged_ = false;
};

}  // namespace quillbox
