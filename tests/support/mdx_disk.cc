#include "support/mdx_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/coding.h"
#include "support/table_writer.h"

namespace quillbox::test {

void PrintTo(const DiskEntry& entry, std::ostream* out) {
  *out << entry.record << ':';
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : entry.key) {
    if (c >= 0x20 && c < 0x7F) *out << c;
    else *out << "\\x" << hex[c >> 4] << hex[c & 15];
  }
}

MdxDisk::MdxDisk(const std::string& path) : bytes_(read_file(path)) {}

int16_t MdxDisk::tag_count() const { return static_cast<int16_t>(get_u16(bytes_.data() + 28)); }
uint32_t MdxDisk::next_free_block() const { return get_u32(bytes_.data() + 32); }

DiskTag MdxDisk::tag(int index) const {
  const uint8_t* d = bytes_.data() + 544 + 32 * index;
  DiskTag tag;
  tag.header_block = get_u32(d);
  tag.name = std::string(reinterpret_cast<const char*>(d + 4), strnlen(reinterpret_cast<const char*>(d + 4), 11));
  const uint8_t* h = bytes_.data() + size_t{tag.header_block} * 512;
  tag.root_block = get_u32(h);
  tag.key_type = static_cast<char>(h[9]);
  tag.key_length = get_u16(h + 12);
  tag.max_keys = get_u16(h + 14);
  tag.item_length = get_u16(h + 18);
  tag.unique = h[23] != 0;
  tag.expression = reinterpret_cast<const char*>(h + 24);
  return tag;
}

DiskPage MdxDisk::page(const DiskTag& tag, uint32_t block) const {
  DiskPage page;
  size_t start = size_t{block} * 512;
  if (start + 1024 > bytes_.size()) {
    ADD_FAILURE() << "page " << block << " lies outside the file";
    return page;
  }
  const uint8_t* p = bytes_.data() + start;
  page.count = get_u32(p);
  size_t at = 8;
  for (uint32_t i = 0; i < page.count && at + tag.item_length <= 1024; ++i, at += tag.item_length) {
    page.pointers.push_back(get_u32(p + at));
    page.keys.emplace_back(reinterpret_cast<const char*>(p + at + 4), tag.key_length);
  }
  page.trailer = at + 4 <= 1024 ? get_u32(p + at) : 0;
  return page;
}

void MdxDisk::collect(const DiskTag& tag, uint32_t block, int depth, std::vector<DiskEntry>* entries,
                      std::vector<uint32_t>* leaves) const {
  if (depth > 32) {
    ADD_FAILURE() << "tree deeper than 32 levels";
    return;
  }
  DiskPage page = this->page(tag, block);
  if (page.trailer == 0) {
    if (leaves) leaves->push_back(block);
    for (size_t i = 0; i < page.pointers.size(); ++i) {
      if (entries) entries->push_back({page.pointers[i], page.keys[i]});
    }
    return;
  }
  for (uint32_t child : page.pointers) collect(tag, child, depth + 1, entries, leaves);
  collect(tag, page.trailer, depth + 1, entries, leaves);
}

std::vector<DiskEntry> MdxDisk::walk(const DiskTag& tag) const {
  std::vector<DiskEntry> entries;
  if (tag.root_block != 0) collect(tag, tag.root_block, 0, &entries, nullptr);
  return entries;
}

std::vector<uint32_t> MdxDisk::leaves(const DiskTag& tag) const {
  std::vector<uint32_t> blocks;
  if (tag.root_block != 0) collect(tag, tag.root_block, 0, nullptr, &blocks);
  return blocks;
}

::testing::AssertionResult tag_holds(const MdxDisk& disk, int tag_index,
                                     const std::vector<std::string>& keys) {
  DiskTag tag = disk.tag(tag_index);
  auto less = [&](const std::string& a, const std::string& b) {
    if (tag.key_type != 'N') return a < b;
    return get_f64(reinterpret_cast<const uint8_t*>(a.data())) <
           get_f64(reinterpret_cast<const uint8_t*>(b.data()));
  };
  std::vector<DiskEntry> entries = disk.walk(tag);
  std::vector<bool> seen(keys.size() + 1, false);
  for (size_t i = 0; i < entries.size(); ++i) {
    const DiskEntry& e = entries[i];
    if (e.record < 1 || e.record > keys.size() || seen[e.record]) {
      return ::testing::AssertionFailure() << tag.name << ": entry " << i << " names record " << e.record
                                           << ", out of range or a second time";
    }
    seen[e.record] = true;
    if (e.key != keys[e.record - 1]) {
      return ::testing::AssertionFailure() << tag.name << ": record " << e.record << " has key '"
                                           << keys[e.record - 1] << "', its entry '" << e.key << "'";
    }
    if (i > 0 && (tag.unique ? !less(entries[i - 1].key, e.key) : less(e.key, entries[i - 1].key))) {
      return ::testing::AssertionFailure() << tag.name << ": entry " << i << " of record " << e.record
                                           << " out of order";
    }
  }
  size_t expected = keys.size();
  if (tag.unique) expected = std::set<std::string, decltype(less)>(keys.begin(), keys.end(), less).size();
  if (entries.size() != expected) {
    return ::testing::AssertionFailure() << tag.name << ": " << entries.size() << " entries, "
                                         << expected << " expected";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quillbox::test
