// The keys an index build gathers, one per record, sorted in memory before
// the pages are written bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/index_key.h"

namespace quillbox {

// One block of memory holding, per record, its number (4 bytes) and its key.
class KeyRun {
 public:
  KeyRun(KeyShape shape, size_t capacity);
  // False when the memory for `capacity` entries could not be had.
  bool ok() const { return bytes_ != nullptr; }

  void add(uint32_t record, const uint8_t* key);
  uint32_t size() const { return count_; }
  uint32_t record(uint32_t i) const;
  const uint8_t* key(uint32_t i) const { return bytes_.get() + size_t{i} * entry_size_ + 4; }

  // An entry's place in the run and its record number.
  struct Sorted {
    uint32_t index;
    uint32_t record;
  };
  // The entries in key order; equal keys in record order. False without
  // memory for the order.
  bool sorted(std::vector<Sorted>& order) const;

 private:
  uint64_t order_prefix(const uint8_t* key, size_t from) const;

  KeyShape shape_;
  size_t entry_size_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t count_ = 0;
};

}  // namespace quillbox
