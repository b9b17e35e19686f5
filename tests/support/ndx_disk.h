// Test-only: reads a .ndx key file's bytes on its own, without the library's
// in-memory paths, so tests can check what really reached the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/mdx_disk.h"  // DiskEntry

namespace quillbox::test {

struct NdxAnchor {
  uint32_t root_page = 0;
  uint32_t next_free_page = 0;
  uint16_t key_length = 0;
  uint16_t keys_per_page = 0;
  uint16_t key_type = 0;
  uint16_t entry_size = 0;
  bool unique = false;
  std::string expression;
};

struct NdxEntry {
  uint32_t left = 0;
  uint32_t record = 0;
  std::string key;  // key_length bytes as stored
};

struct NdxPage {
  uint32_t count = 0;
  std::vector<NdxEntry> entries;  // `count` entries
  uint32_t trailing = 0;          // the trailing pointer of an interior page (entry count + 1)
  bool interior() const { return !entries.empty() ? entries[0].left != 0 : trailing != 0; }
};

class NdxDisk {
 public:
  explicit NdxDisk(const std::string& path);

  const NdxAnchor& anchor() const { return anchor_; }
  size_t file_size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  NdxPage page(uint32_t block) const;
  // Every leaf entry from the root down, left to right. Fails the test on a
  // page outside the file or a tree deeper than 32 levels.
  std::vector<DiskEntry> walk() const;
  // Every block number the tree refers to (root and child pointers).
  std::vector<uint32_t> blocks() const;

 private:
  void collect(uint32_t block, int depth, std::vector<DiskEntry>* entries,
               std::vector<uint32_t>* blocks) const;
  std::vector<uint8_t> bytes_;
  NdxAnchor anchor_;
};

// A stored numeric key as a number.
double ndx_number(const std::string& key);

}  // namespace quillbox::test
