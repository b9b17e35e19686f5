// The keys an index build gathers, one per record, sorted in memory before
// the pages are written bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/index_key.h"

namespace quillbox {

// One block of memory holding, per record, its key and its number: key
// length + 4 bytes an entry, and nothing more, also while it is sorted.
class KeyRun {
 public:
  KeyRun(KeyShape shape, size_t capacity);
  // False when the memory for `capacity` entries could not be had.
  bool ok() const { return bytes_ != nullptr; }

  void add(uint32_t record, const uint8_t* key);
  // Puts the entries in key order, equal keys in record order, in place.
  void sort();

  uint32_t size() const { return count_; }
  // After sort(): the entry's key as added, and its record.
  const uint8_t* key(uint32_t i) const { return entry(i); }
  uint32_t record(uint32_t i) const;

 private:
  uint8_t* entry(uint32_t i) const { return bytes_.get() + size_t{i} * entry_size_; }

  KeyShape shape_;
  size_t entry_size_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t count_ = 0;
};

}  // namespace quillbox
