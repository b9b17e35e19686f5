// The positions and current keys of every tag of a table's indexes, kept while
// a write is under way. A write that stops before it changes the indexes (a
// unique tag refused the key, the record could not be written) leaves them as
// it found them, so the next write of the record starts from the record's own
// entries and keys.
#pragma once

#include <vector>

#include "mdx/tag_position.h"
#include "core/table.h"

namespace quillbox {

// Puts every tag back when it goes out of scope, unless the write reached its
// index entries (`indexes_changed`).
class IndexPositionGuard {
 public:
  explicit IndexPositionGuard(vellumData& table);
  ~IndexPositionGuard();
  IndexPositionGuard(const IndexPositionGuard&) = delete;
  IndexPositionGuard& operator=(const IndexPositionGuard&) = delete;

  void indexes_changed() { put_back_ = false; }

 private:
  struct File {
    MultiIndexFile* mdx;
    IndexTag* working_tag;
    std::vector<TagPosition> tags;  // in tag order
  };
  std::vector<File> files_;
  bool put_back_ = true;
};

}  // namespace quillbox
