// Test-only: reads a .mdx file's bytes on its own, without the library's
// in-memory paths, so tests can check what really reached the disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quillbox::test {

struct DiskPage {
  uint32_t count = 0;
  std::vector<uint32_t> pointers;  // one per entry
  std::vector<std::string> keys;
  uint32_t trailer = 0;            // nonzero: interior page
};

struct DiskTag {
  std::string name;
  uint32_t header_block = 0;
  uint32_t root_block = 0;
  char key_type = 'C';
  uint16_t key_length = 0;
  uint16_t max_keys = 0;
  uint16_t item_length = 0;
  bool unique = false;
  std::string expression;
};

struct DiskEntry {
  uint32_t record;
  std::string key;  // key_length bytes as stored
  bool operator==(const DiskEntry&) const = default;
};
// For test failures: record:key, the key's bytes outside ASCII in hex.
void PrintTo(const DiskEntry& entry, std::ostream* out);

class MdxDisk {
 public:
  explicit MdxDisk(const std::string& path);

  int16_t tag_count() const;
  uint32_t next_free_block() const;
  size_t file_size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  DiskTag tag(int index) const;
  DiskPage page(const DiskTag& tag, uint32_t block) const;
  // Every leaf entry from the root down, left to right. Fails the test on a
  // page outside the file or a tree deeper than 32 levels.
  std::vector<DiskEntry> walk(const DiskTag& tag) const;
  // Leaf pages of the tag, left to right.
  std::vector<uint32_t> leaves(const DiskTag& tag) const;

 private:
  void collect(const DiskTag& tag, uint32_t block, int depth, std::vector<DiskEntry>* entries,
               std::vector<uint32_t>* leaves) const;
  std::vector<uint8_t> bytes_;
};

// Whether the tag, walked from disk, holds the records' keys: keys[r - 1] is
// record r's key as the tag stores it. Keys come in order (numeric keys by
// value); a unique tag holds each distinct key once, on a record that has it;
// any other tag holds every record once, with its key.
::testing::AssertionResult tag_holds(const MdxDisk& disk, int tag_index,
                                     const std::vector<std::string>& keys);

}  // namespace quillbox::test
