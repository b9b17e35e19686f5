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
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/file_services.h"

namespace quillbox {

class PageCache {
 public:
  // Pages are `page_blocks` blocks long and named by their first block; at
  // most `budget` bytes of them are kept.
  void shape(uint32_t page_bytes, uint32_t page_blocks, size_t budget = size_t{4} << 20);

  // The page at `block` into `page`, as the file holds it: from memory when
  // kept and `trusted` (the table has the file to itself: see
  // IndexHandle::caught_up), else through `read_file()` (a return code), and
  // kept when `trusted`.
  template <class ReadFile>
  uint32_t read(uint32_t block, uint8_t* page, bool trusted, ReadFile&& read_file) {
    if (const uint8_t* kept = trusted ? find_again(block) : nullptr) {
      std::memcpy(page, kept, page_bytes_);
      return 0;
    }
    uint32_t rc = read_file();
    if (rc == 0 && trusted) put(block, page);
    return rc;
  }
  // Writes `count` whole pages from `block` on through `h` (write_replacing):
  // a kept page is what a one-page write replaces, so taking the change back
  // needs no read of the file. Afterwards what is kept matches the file. The
  // write's code; kInvalidParameter before the cache is shaped.
  uint32_t write(FileHandle h, uint32_t block, const uint8_t* pages, uint32_t count, bool trusted);

  // The page at `block` as the file holds it, or null.
  const uint8_t* find(uint32_t block) const;
  // The file holds `page` at `block` (the page's size, as shaped).
  void put(uint32_t block, const uint8_t* page);
  // Bytes of blocks [first, end) changed: drops every page that holds one.
  void drop(uint64_t first, uint64_t end);
  void clear() { pages_.clear(); }

 private:
  struct Kept {
    std::vector<uint8_t> bytes;
    bool read_again = false;  // served a read since it was kept, or since the last sweep
  };
  // find, marking the page as read again.
  const uint8_t* find_again(uint32_t block);
  // Full: makes room (see put).
  void sweep();

  std::unordered_map<uint32_t, Kept> pages_;
  uint32_t page_bytes_ = 0;
  uint32_t page_blocks_ = 1;
  size_t most_pages_ = 0;
};

}  // namespace quillbox
