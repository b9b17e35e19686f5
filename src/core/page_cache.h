// Pages of an index file kept in memory as the file holds them, so that a
// change reads a page from the file once: the searches that find where a key
// goes, and the keeping of the bytes a page write replaces (for taking the
// change back), take it from here.
//
// Its owner keeps it true to the file: every write of the file's bytes
// replaces or drops the pages it covers, and the whole is dropped when
// another writer may have changed the file or the file's bytes were put back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quillbox {

class PageCache {
 public:
  // Pages are `page_blocks` blocks long and named by their first block; at
  // most `budget` bytes of them are kept.
  void shape(uint32_t page_bytes, uint32_t page_blocks, size_t budget = size_t{4} << 20);

  // The page at `block` as the file holds it, or null.
  const uint8_t* find(uint32_t block) const;
  // The file holds `page` at `block` (the page's size, as shaped).
  void put(uint32_t block, const uint8_t* page);
  // Bytes of blocks [first, end) changed: drops every page that holds one.
  void drop(uint64_t first, uint64_t end);
  void clear() { pages_.clear(); }

 private:
  std::unordered_map<uint32_t, std::vector<uint8_t>> pages_;
  uint32_t page_bytes_ = 0;
  uint32_t page_blocks_ = 1;
  size_t most_pages_ = 0;
};

}  // namespace quillbox
