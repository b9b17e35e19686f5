// The positions and current keys of every index of a table, kept while a
// write is under way. A write that stops before it changes the indexes (a
// unique index refused the key, the record could not be written) leaves them
// as it found them, so the next write of the record starts from the record's
// own entries and keys.
#pragma once

#include <memory>
#include <vector>

#include "core/table.h"

namespace quillbox {

// Puts every index back when it goes out of scope, unless the write reached
// its index entries (`indexes_changed`).
class IndexPositionGuard {
 public:
  explicit IndexPositionGuard(vellumData& table);
  ~IndexPositionGuard();
  IndexPositionGuard(const IndexPositionGuard&) = delete;
  IndexPositionGuard& operator=(const IndexPositionGuard&) = delete;

  void indexes_changed() { put_back_ = false; }

 private:
  std::vector<std::unique_ptr<IndexPosition>> kept_;  // in list order
  bool put_back_ = true;
};

}  // namespace quillbox
