// Byte layout of a key file (.ndx): one key of a table in a B-tree of
// 512-byte blocks. Block n starts at byte n * 512; block 0 is the anchor,
// every other block one page. All numbers are little-endian.
//
// Anchor (block 0):
//  offset size  field
//   0      4    root_page: block of the root page; 0 while the file has no page
//   4      4    next_free_page: block the next new page takes (in a file built
//               here also the number of blocks in use, anchor included)
//   8      4    reserved: 0 in new files; kept as read otherwise
//  12      2    key_length: bytes of a key (the key fields' widths; 8 for a number)
//  14      2    keys_per_page: most keys a page holds (509 / entry_size)
//  16      2    key_type: 0 character; anything else numeric (1 in new files)
//  18      2    entry_size: key_length rounded up to a multiple of 4, plus 8
//  20      3    reserved: 0 in new files
//  23      1    unique: nonzero = a key is held once
//  24    488    key_expression: field names joined by '+', ended by a NUL
//
// Page (block 1 and up):
//  offset              size         field
//   0                   4           key_count
//   4 + (i-1) * entry   entry_size  entry i, counted from 1
//
// Entry:
//  offset size                       field
//   0      4                         left_page: block of the child page; 0 in a leaf
//   4      4                         record_number: 0 in an interior page
//   8      key_length (padded to 4)  key: the fields' bytes, or an 8-byte double
//
// A leaf holds key_count entries in ascending key order. An interior page
// holds key_count entries and one more whose left_page alone counts (the
// trailing pointer); an entry's key is the greatest key of the subtree under
// its left_page, and the trailing pointer's subtree holds the keys above the
// last one. A page is interior when its first entry has a left_page. All
// leaves lie at the same depth. Block numbers are read and written as 32 bits;
// in a file of at most 65,535 blocks their upper halves are 0, as 16-bit
// handling leaves them.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/index_key.h"
#include "platform/coding.h"

namespace quillbox {

inline constexpr uint32_t kKeyBlockBytes = 512;
inline constexpr uint32_t kKeyExpressionSize = 488;  // room for 487 characters and a NUL
inline constexpr uint32_t kMaxKeyEntrySize = (kMaxKeyLength + 3) / 4 * 4 + 8;
// Blocks hand out positive numbers: a step result is a block number or -1.
inline constexpr uint32_t kMaxKeyBlocks = 0x7FFFFFFF;
// A tree deeper than this is a damaged file (a loop of child pointers).
inline constexpr int kMaxKeyTreeDepth = 32;

namespace ndxa {
inline constexpr int root_page = 0;
inline constexpr int next_free_page = 4;
inline constexpr int reserved = 8;
inline constexpr int key_length = 12;
inline constexpr int keys_per_page = 14;
inline constexpr int key_type = 16;
inline constexpr int entry_size = 18;
inline constexpr int unique = 23;
inline constexpr int key_expression = 24;
}  // namespace ndxa

struct KeyAnchor {
  uint8_t bytes[kKeyBlockBytes] = {};

  uint32_t root_page() const { return get_u32(bytes + ndxa::root_page); }
  void set_root_page(uint32_t v) { put_u32(bytes + ndxa::root_page, v); }
  uint32_t next_free_page() const { return get_u32(bytes + ndxa::next_free_page); }
  void set_next_free_page(uint32_t v) { put_u32(bytes + ndxa::next_free_page, v); }
  uint16_t key_length() const { return get_u16(bytes + ndxa::key_length); }
  uint16_t keys_per_page() const { return get_u16(bytes + ndxa::keys_per_page); }
  bool numeric() const { return get_u16(bytes + ndxa::key_type) != 0; }
  uint16_t entry_size() const { return get_u16(bytes + ndxa::entry_size); }
  bool unique() const { return bytes[ndxa::unique] != 0; }
  KeyShape shape() const { return {numeric(), key_length()}; }
  // The expression up to its NUL.
  const char* expression() const { return reinterpret_cast<const char*>(bytes + ndxa::key_expression); }
  size_t expression_length() const { return strnlen(expression(), kKeyExpressionSize); }
};

// A page image as the entries see it. The image may hold one entry more than
// a page (an insertion overflows before it splits) and the trailing pointer
// behind it.
class KeyPageView {
 public:
  KeyPageView(uint8_t* image, uint32_t entry_size) : image_(image), entry_size_(entry_size) {}

  uint32_t count() const { return get_u32(image_); }
  void set_count(uint32_t n) { put_u32(image_, n); }
  uint8_t* entry(uint32_t i) const { return image_ + 4 + size_t{i - 1} * entry_size_; }
  uint32_t left(uint32_t i) const { return get_u32(entry(i)); }
  void set_left(uint32_t i, uint32_t block) { put_u32(entry(i), block); }
  uint32_t record(uint32_t i) const { return get_u32(entry(i) + 4); }
  void set_record(uint32_t i, uint32_t record) { put_u32(entry(i) + 4, record); }
  uint8_t* key(uint32_t i) const { return entry(i) + 8; }
  bool interior() const { return left(1) != 0; }
  // Entries a position can stand on: the keys, and an interior page's trailing pointer.
  uint32_t slots() const { return count() + (interior() ? 1 : 0); }

 private:
  uint8_t* image_;
  uint32_t entry_size_;
};

// A page buffer: the page, an overflowing entry, and room for moving whole
// entries one place on behind it.
inline constexpr size_t kKeyImageSize = kKeyBlockBytes + 2 * kMaxKeyEntrySize + 8;

}  // namespace quillbox
