/*
 * Loads a whole index file and decodes it from raw 512-byte blocks: the constructor reads the
 * anchor in block 0, and page() needs its key length and entry size to cut a block into entries.
 * walk() and blocks() share the recursion in collect(), each passing null for the list it doesn't
 * want. Bad sizes or block numbers become test failures, and reading goes on with what was
 * decoded.
 */
#include "support/ndx_disk.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/coding.h"
#include "support/table_writer.h"

namespace quillbox::test {

NdxDisk::NdxDisk(const std::string& path) : bytes_(read_file(path)) {
  // An unreadable file arrives here empty; zero padding keeps the anchor reads in bounds and
  // leaves root_page 0, so walk() finds nothing.
  if (bytes_.size() < 512) {
    ADD_FAILURE() << path << " is shorter than its anchor";
    bytes_.resize(512);
  }
  const uint8_t* a = bytes_.data();
  anchor_.root_page = get_u32(a);
  anchor_.next_free_page = get_u32(a + 4);
  anchor_.key_length = get_u16(a + 12);
  anchor_.keys_per_page = get_u16(a + 14);
  anchor_.key_type = get_u16(a + 16);
  anchor_.entry_size = get_u16(a + 18);
  anchor_.unique = a[23] != 0;
  anchor_.expression = std::string(reinterpret_cast<const char*>(a + 24), strnlen(reinterpret_cast<const char*>(a + 24), 488));
}

NdxPage NdxDisk::page(uint32_t block) const {
  NdxPage page;
  // Widened first, since block 8388608 times 512 would wrap to 0 in 32 bits.
  size_t start = size_t{block} * 512;
  if (block == 0 || start + 512 > bytes_.size()) {
    ADD_FAILURE() << "page " << block << " lies outside the file";
    return page;
  }
  const uint8_t* p = bytes_.data() + start;
  page.count = get_u32(p);
  size_t at = 4;
  for (uint32_t i = 0; i < page.count; ++i, at += anchor_.entry_size) {
    // With 10-byte keys and 20-byte entries, entry 24 starts at 484 and ends at 502; entry 25
    // would end at 522.
    if (at + 8 + anchor_.key_length > 512) {
      ADD_FAILURE() << "page " << block << " holds more entries than fit";
      return page;
    }
    page.entries.push_back({get_u32(p + at), get_u32(p + at + 4),
                            std::string(reinterpret_cast<const char*>(p + at + 8), anchor_.key_length)});
  }
  // The loop leaves `at` just behind the last entry: 44 after two 20-byte entries.
  page.trailing = at + 4 <= 512 ? get_u32(p + at) : 0;
  return page;
}

void NdxDisk::collect(uint32_t block, int depth, std::vector<DiskEntry>* entries,
                      std::vector<uint32_t>* blocks) const {
  // Stops a cycle of page pointers from recursing without end.
  if (depth > 32) {
    ADD_FAILURE() << "tree deeper than 32 levels";
    return;
  }
  if (blocks) blocks->push_back(block);
  NdxPage page = this->page(block);
  // A page that could not be read has no entries and a zero trailing pointer, so it counts as an
  // empty leaf.
  if (!page.interior()) {
    if (entries) {
      for (const NdxEntry& e : page.entries) entries->push_back({e.record, e.key});
    }
    return;
  }
  for (const NdxEntry& e : page.entries) collect(e.left, depth + 1, entries, blocks);
  collect(page.trailing, depth + 1, entries, blocks);
}

std::vector<DiskEntry> NdxDisk::walk() const {
  std::vector<DiskEntry> entries;
  if (anchor_.root_page != 0) collect(anchor_.root_page, 0, &entries, nullptr);
  return entries;
}

std::vector<uint32_t> NdxDisk::blocks() const {
  std::vector<uint32_t> blocks;
  if (anchor_.root_page != 0) collect(anchor_.root_page, 0, nullptr, &blocks);
  return blocks;
}

double ndx_number(const std::string& key) { return get_f64(reinterpret_cast<const uint8_t*>(key.data())); }

}  // namespace quillbox::test
