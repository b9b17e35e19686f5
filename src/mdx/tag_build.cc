#include "mdx/tag_build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mdx/tag_key.h"
#include "platform/messages.h"
#include "platform/progress.h"

namespace quillbox {
namespace {

// The gathered entries: per record its number (4 bytes) and its key.
class KeyRun {
 public:
  KeyRun(const IndexTag& tag, size_t capacity)
      : tag_(tag), entry_size_(tag.key_length() + 4u),
        bytes_(new (std::nothrow) uint8_t[capacity * entry_size_]) {}
  bool ok() const { return bytes_ != nullptr; }

  void add(uint32_t record, const uint8_t* key) {
    uint8_t* at = bytes_.get() + size_t{count_} * entry_size_;
    put_u32(at, record);
    std::memcpy(at + 4, key, tag_.key_length());
    ++count_;
  }
  uint32_t record(uint32_t i) const { return get_u32(bytes_.get() + size_t{i} * entry_size_); }
  const uint8_t* key(uint32_t i) const { return bytes_.get() + size_t{i} * entry_size_ + 4; }

  // Entry numbers in key order; equal keys in record order. Each entry is
  // sorted by an 8-byte prefix that orders like its key (for a number, the
  // whole key), so most comparisons never touch the key bytes.
  bool sorted(std::vector<uint32_t>& order) const {
    std::vector<SortItem> items;
    try {
      items.resize(count_);
      order.resize(count_);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (uint32_t i = 0; i < count_; ++i) items[i] = {order_prefix(key(i)), i};
    const size_t rest = tag_.numeric() || tag_.key_length() <= 8 ? 0 : tag_.key_length() - 8u;
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      int d = rest == 0 ? 0 : std::memcmp(key(a.index) + 8, key(b.index) + 8, rest);
      return d < 0 || (d == 0 && a.index < b.index);
    });
    for (uint32_t i = 0; i < count_; ++i) order[i] = items[i].index;
    return true;
  }

 private:
  struct SortItem {
    uint64_t prefix;
    uint32_t index;
  };

  // Unsigned 64-bit values that order as the keys do: a character key's first
  // 8 bytes read big-endian; a double's bits with the sign flipped, and all
  // bits flipped for negative numbers.
  uint64_t order_prefix(const uint8_t* k) const {
    if (tag_.numeric()) {
      uint64_t bits = get_u64(k);
      return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
    }
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < tag_.key_length() ? k[i] : 0);
    return prefix;
  }

  const IndexTag& tag_;
  size_t entry_size_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t count_ = 0;
};

// Reads every record and gathers its key; a record the filter rejects is left
// out. Each record read refreshes the current key of every tag of the file,
// the new tag's among them, so that is the record's key.
int gather_keys(const vellumData& table, RecordSource& records, const IndexTag& tag, KeyRun& run) {
  char name[kTagNameSize + 1];
  tag.descriptor.name(name);
  const std::string what = std::string("building tag ") + name;
  const uint32_t count = table.record_count();
  for (uint32_t i = 1; i <= count; ++i) {
    if (i % 4096 == 1) report_progress(what.c_str(), i - 1, count);
    int rc = records.read(static_cast<int32_t>(i));
    if (rc > 0) return rc;
    if (rc < 0) continue;
    run.add(i, tag.current_key);
  }
  report_progress(what.c_str(), count, count);
  return 0;
}

// Fills the leaf level in key order, then closes every level from the leaves
// up: each last page passes its greatest key up and is written. 0, or the
// code of the first page write that failed.
int write_pages(MultiIndexFile& mdx, IndexTag& tag, const KeyRun& run,
                const std::vector<uint32_t>& order) {
  tag.root = new_path_node(mdx);
  PathNode* leaves = tag.root.get();
  leaves->block = mdx.take_block();
  tag.header.set_root_block(leaves->block);
  const uint8_t* previous = nullptr;
  for (uint32_t i : order) {
    if (previous && tag.header.unique() && same_key(tag, previous, run.key(i))) {
      print_message("Duplicate key not written to index file");
      continue;
    }
    if (int rc = build_append(mdx, *leaves, run.key(i), run.record(i)); rc != 0) return rc;
    previous = run.key(i);
  }
  for (PathNode* node = leaves; node; node = node->parent) {
    tag.leaf = node;
    NodePage page = tag.page(*node);
    if (node->parent) {
      if (int rc = build_append(mdx, *node->parent, page.key(node->entry), node->block); rc != 0) return rc;
    }
    if (node->child) page.set_count(page.count() - 1);
    tag.header.add_tag_blocks(mdx.block_size());
    if (int rc = write_node(mdx, *node); rc != 0) return rc;
  }
  return 0;
}

}  // namespace

int build_append(MultiIndexFile& mdx, PathNode& node, const uint8_t* key, uint32_t pointer) {
  IndexTag& tag = *mdx.working_tag;
  NodePage page = tag.page(node);
  if (node.entry == page_capacity(mdx, tag)) {
    tag.leaf = &node;
    uint8_t greatest[kMaxKeyLength + 2] = {};
    std::memcpy(greatest, page.key(node.entry), tag.key_length());
    // An interior page's last entry gives its pointer to the trailing pointer.
    if (node.child) page.set_count(page.count() - 1);
    tag.header.add_tag_blocks(mdx.block_size());
    if (int rc = write_node(mdx, node); rc != 0) return rc;
    if (!node.parent) {
      auto parent = new_path_node(mdx);
      parent->block = mdx.take_block();
      tag.header.set_root_block(parent->block);
      parent->child = std::move(tag.root);
      node.parent = parent.get();
      tag.root = std::move(parent);
    }
    if (int rc = build_append(mdx, *node.parent, greatest, node.block); rc != 0) return rc;
    node.block = mdx.take_block();
    node.entry = 1;
    std::fill(node.page.begin(), node.page.end(), 0);
  } else {
    ++node.entry;
  }
  page.set_count(page.count() + 1);
  page.set_pointer(node.entry, pointer);
  std::memcpy(page.key(node.entry), key, tag.key_length());
  return 0;
}

int tag_build(vellumData& table, MultiIndexFile& mdx, RecordSource& records) {
  IndexTag& tag = *mdx.working_tag;
  if (table.record_count() == 0) {
    print_message("No records to index");
    return 0;
  }
  KeyRun run(tag, table.record_count());
  if (!run.ok()) {
    print_message("Not enough memory for mdx sorting");
    return kNoSortMemory;
  }
  int rc = gather_keys(table, records, tag, run);
  std::vector<uint32_t> order;
  if (rc == 0 && !run.sorted(order)) {
    print_message("Not enough memory for mdx sorting");
    rc = kNoSortMemory;
  }
  if (rc == 0) rc = write_pages(mdx, tag, run, order);
  if (rc == 0) rc = write_mdx_header(mdx);
  records.restore();
  return rc;
}

}  // namespace quillbox
