#include "mdx/tag_build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/key_sort.h"
#include "mdx/tag_key.h"
#include "platform/messages.h"
#include "platform/progress.h"

namespace quillbox {
namespace {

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
                const std::vector<KeyRun::Sorted>& order) {
  tag.root = new_path_node(mdx);
  PathNode* leaves = tag.root.get();
  leaves->block = mdx.take_block();
  tag.header.set_root_block(leaves->block);
  const uint8_t* previous = nullptr;
  for (const KeyRun::Sorted& entry : order) {
    const uint8_t* key = run.key(entry.index);
    if (previous && tag.header.unique() && same_key(tag, previous, key)) {
      print_message("Duplicate key not written to index file");
      continue;
    }
    if (int rc = build_append(mdx, *leaves, key, entry.record); rc != 0) return rc;
    previous = key;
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
  KeyRun run(tag.shape(), table.record_count());
  if (!run.ok()) {
    print_message("Not enough memory for mdx sorting");
    return kNoSortMemory;
  }
  int rc = gather_keys(table, records, tag, run);
  std::vector<KeyRun::Sorted> order;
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
