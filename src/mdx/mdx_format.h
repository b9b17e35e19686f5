// Byte layouts of a multiple-index file (.mdx): the file header, the tag
// table, the tag headers and the B-tree pages. All numbers are little-endian.
//
// The file is addressed in 512-byte blocks: block b starts at byte b * 512.
// Every block number (tag header, pages, child pointers, next free block)
// counts 512-byte blocks, also where it names a page of several blocks.
//
//  bytes       contents
//  0-63        MdxHeader
//  64-511      zero
//  512-543     a slot in front of the tag table (not a tag); byte 17 links the first tag
//  544-2047    tag table: TagDescriptor k (from 0) at 544 + 32 k; 47 fit in front of block 4
//  2048 on     tag headers and node pages, each a page of `block_size` blocks
#pragma once

#include <cstdint>
#include <cstring>

#include "core/index_key.h"
#include "platform/coding.h"

namespace quillbox {

inline constexpr uint32_t kMdxBlockBytes = 512;
inline constexpr int kMdxHeaderSize = 64;
inline constexpr int kTagDescriptorSize = 32;
inline constexpr int kTagHeaderSize = 256;
inline constexpr uint32_t kTagLinkSlotOffset = 512;
inline constexpr uint32_t kTagTableOffset = 544;
inline constexpr uint32_t kFirstPageBlock = 4;   // blocks 0-3 hold header and tag table
inline constexpr int kMaxTags = 47;              // descriptors that fit in front of block 4
inline constexpr int kTagNameSize = 11;          // 10 characters and a NUL
inline constexpr int kMaxItemLength = kMaxKeyLength + 4;
inline constexpr int kExpressionSize = 220;
inline constexpr uint8_t kKeyFormat = 0x10;

// MdxHeader, 64 bytes at offset 0:
//  offset size  meaning
//   0      1    version: 2
//   1      3    created: year - 1900, month, day
//   4     16    data_name: the table's name, no folder or extension, upper case, zero-padded
//  20      2    block_size: blocks per page, signed; 2
//  22      2    page_size: bytes per page, signed; 1024
//  24      1    production: 1 when the file is its table's production index
//  25      1    tag_capacity: 48
//  26      1    descriptor_length: 32
//  28      2    tag_count, signed
//  31      1    27 (0x1B)
//  32      4    next_free_block: first block not yet handed out
//  44      3    updated: same form as created
//  48      4    25
//  52      4    1
// Other bytes are 0.
namespace mdxh {
inline constexpr int version = 0;
inline constexpr int created = 1;
inline constexpr int data_name = 4;
inline constexpr int data_name_size = 16;
inline constexpr int block_size = 20;
inline constexpr int page_size = 22;
inline constexpr int production = 24;
inline constexpr int tag_capacity = 25;
inline constexpr int descriptor_length = 26;
inline constexpr int tag_count = 28;
inline constexpr int marker = 31;
inline constexpr int next_free_block = 32;
inline constexpr int updated = 44;
inline constexpr int constant_25 = 48;
inline constexpr int constant_1 = 52;
}  // namespace mdxh

struct MdxHeader {
  uint8_t bytes[kMdxHeaderSize] = {};

  int16_t block_size() const { return static_cast<int16_t>(get_u16(bytes + mdxh::block_size)); }
  int16_t page_size() const { return static_cast<int16_t>(get_u16(bytes + mdxh::page_size)); }
  int16_t tag_count() const { return static_cast<int16_t>(get_u16(bytes + mdxh::tag_count)); }
  void set_tag_count(int16_t n) { put_u16(bytes + mdxh::tag_count, static_cast<uint16_t>(n)); }
  uint32_t next_free_block() const { return get_u32(bytes + mdxh::next_free_block); }
  void set_next_free_block(uint32_t b) { put_u32(bytes + mdxh::next_free_block, b); }
};

// TagDescriptor, 32 bytes per tag in the tag table:
//  offset size  meaning
//   0      4    header_block: block of the tag's TagHeader
//   4     11    tag_name: upper case, NUL-padded
//  15      1    key_format: 0x10
//  17      1    next_tag: number (from 1) of the following tag
//  18      1    previous_tag: number (from 1) of the tag before; 0 for the first
//  19      1    2
//  20      1    key_type: 'C' or 'N'
// Other bytes are 0.
namespace tagd {
inline constexpr int header_block = 0;
inline constexpr int tag_name = 4;
inline constexpr int key_format = 15;
inline constexpr int next_tag = 17;
inline constexpr int previous_tag = 18;
inline constexpr int constant_2 = 19;
inline constexpr int key_type = 20;
}  // namespace tagd

struct TagDescriptor {
  uint8_t bytes[kTagDescriptorSize] = {};

  uint32_t header_block() const { return get_u32(bytes + tagd::header_block); }
  // The name as text (at most 11 bytes, NUL-padded in the file).
  void name(char out[kTagNameSize + 1]) const {
    std::memcpy(out, bytes + tagd::tag_name, kTagNameSize);
    out[kTagNameSize] = '\0';
  }
};

// TagHeader, the first 256 bytes of the page at header_block:
//  offset size  meaning
//   0      4    root_block: block of the root page; 0 while the tag has no page
//   4      4    tag_blocks: blocks used by the tag's pages
//   8      1    key_format: bit 0x10 set
//   9      1    key_type: 'N' numeric (8-byte double); anything else character
//               (dBASE IV also writes 'N' tags of 12-byte decimal keys, and
//               'D' tags whose keys are dates as 8-byte day numbers)
//  11      1    27 (0x1B)
//  12      2    key_length: 8 for a numeric key, at most 100
//  14      2    max_keys: entries a page holds, (page_size - 8) / item_length
//  18      2    item_length: key_length rounded up to a multiple of 4, plus 4
//  20      2    2
//  23      1    unique: nonzero when each key is admitted once
//  24    220    expression: field names joined by '+', upper case, NUL-terminated
// 244      4    65536
// 248      4    first_leaf_block: the tag's first page at creation
// 252      4    created_root_block: root_block when the tag was created
// Other bytes are 0.
namespace tagh {
inline constexpr int root_block = 0;
inline constexpr int tag_blocks = 4;
inline constexpr int key_format = 8;
inline constexpr int key_type = 9;
inline constexpr int marker = 11;
inline constexpr int key_length = 12;
inline constexpr int max_keys = 14;
inline constexpr int item_length = 18;
inline constexpr int constant_2 = 20;
inline constexpr int unique = 23;
inline constexpr int expression = 24;
inline constexpr int constant_65536 = 244;
inline constexpr int first_leaf_block = 248;
inline constexpr int created_root_block = 252;
}  // namespace tagh

struct TagHeader {
  uint8_t bytes[kTagHeaderSize] = {};

  uint32_t root_block() const { return get_u32(bytes + tagh::root_block); }
  void set_root_block(uint32_t b) { put_u32(bytes + tagh::root_block, b); }
  uint32_t tag_blocks() const { return get_u32(bytes + tagh::tag_blocks); }
  void add_tag_blocks(uint32_t n) { put_u32(bytes + tagh::tag_blocks, tag_blocks() + n); }
  char key_type() const { return bytes[tagh::key_type] == 'N' ? 'N' : 'C'; }
  bool date_keys() const { return bytes[tagh::key_type] == 'D'; }
  uint16_t key_length() const { return get_u16(bytes + tagh::key_length); }
  uint16_t max_keys() const { return get_u16(bytes + tagh::max_keys); }
  uint16_t item_length() const { return get_u16(bytes + tagh::item_length); }
  bool unique() const { return bytes[tagh::unique] != 0; }
};

// NodePage, `page_size` bytes at its block:
//  offset          size         meaning
//   0              4            n: number of entries (keys)
//   4              4            0
//   8              n * item     entries in ascending key order: 4-byte pointer, then the key
//                               (key_length bytes, padded to item_length - 4)
//   8 + n * item   4            trailing pointer: in an interior page the child holding the
//                               keys above the last key; 0 in a leaf
// A leaf entry's pointer is a record number; an interior entry's is a child's
// block, and its key an upper bound of that child's keys. The trailing pointer
// sits where entry n + 1's pointer would, so it moves with n.
class NodePage {
 public:
  NodePage(uint8_t* bytes, uint16_t item_length) : bytes_(bytes), item_(item_length) {}

  uint32_t count() const { return get_u32(bytes_); }
  void set_count(uint32_t n) { put_u32(bytes_, n); }
  // Entry i, counted from 1; entry count() + 1 begins with the trailing pointer.
  uint8_t* entry(uint32_t i) const { return bytes_ + 8 + size_t{i - 1} * item_; }
  uint32_t pointer(uint32_t i) const { return get_u32(entry(i)); }
  void set_pointer(uint32_t i, uint32_t v) { put_u32(entry(i), v); }
  uint8_t* key(uint32_t i) const { return entry(i) + 4; }
  uint32_t trailer() const { return pointer(count() + 1); }
  void set_trailer(uint32_t v) { set_pointer(count() + 1, v); }
  bool interior() const { return trailer() != 0; }
  // Entries a position can stand on: the keys, and the trailing pointer of an interior page.
  uint32_t slots() const { return count() + (interior() ? 1 : 0); }

 private:
  uint8_t* bytes_;
  uint16_t item_;
};

// A page buffer holds a whole page plus room behind it: for the one extra
// entry an insertion holds before it splits, and for the trailing pointer of a
// page whose entries fill it to the last byte (1-byte keys: 127 entries of 8).
inline constexpr size_t kPageSlack = 2 * kMaxItemLength + 4;

}  // namespace quillbox
