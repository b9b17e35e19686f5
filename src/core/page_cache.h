// Pages of an index file kept in memory as the file holds them, so that a
// change reads a page from the file once: the searches that find where a key
// goes, and the keeping of the bytes a page write replaces (for taking the
// change back), take it from here.
//
// Its owner keeps it true to the file: every write of the file's bytes
// replaces or drops the pages it covers, and the whole is dropped when
// another writer may have changed the file or the file's bytes were put back.
//
// The pages live in one block of memory, in slots handed out as pages come
// and reused when they go: keeping a page allocates nothing once the cache
// has filled. Slots are found by block through an open-addressed table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
  // The page at `block`, when kept, counts as read again: a page every
  // search walks (a tree's upper levels) so outlives the leaves around it.
  void favour(uint32_t block) { (void)find_again(block); }
  // The file holds `page` at `block` (the page's size, as shaped).
  void put(uint32_t block, const uint8_t* page);
  // Bytes of blocks [first, end) changed: drops every page that holds one.
  void drop(uint64_t first, uint64_t end);
  void clear();

 private:
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  struct Slot {
    uint32_t block = 0;
    bool used = false;
    bool read_again = false;  // served a read since it was kept, or since the hand passed it
  };

  uint32_t slot_of(uint32_t block) const;
  // find, marking the page as read again.
  const uint8_t* find_again(uint32_t block);
  uint8_t* bytes_of(uint32_t slot) { return pages_.get() + size_t{slot} * page_bytes_; }
  const uint8_t* bytes_of(uint32_t slot) const { return pages_.get() + size_t{slot} * page_bytes_; }
  // A slot for a new page: a free one, or the first the clock hand finds
  // that no read asked for again since the hand last passed it.
  uint32_t take_slot();
  void remove(uint32_t slot);

  uint32_t page_bytes_ = 0;
  uint32_t page_blocks_ = 1;
  uint32_t most_pages_ = 0;
  std::unique_ptr<uint8_t[]> pages_;  // most_pages_ slots, taken on the first put
  std::vector<Slot> slots_;           // the slots handed out so far
  std::vector<uint32_t> free_;        // slots whose page was dropped
  uint32_t hand_ = 0;
  // Open addressing with linear probing: slot numbers, kNoSlot where empty.
  std::vector<uint32_t> table_;
  size_t mask_ = 0;
  size_t kept_ = 0;
};

}  // namespace quillbox
