#include "mdx/tag_search.h"

#include <cstring>

#include "platform/messages.h"

namespace quillbox {
namespace {

int depth_of(const PathNode* node) {
  int depth = 0;
  for (; node->parent; node = node->parent) ++depth;
  return depth;
}

// Brings the page at `block` into the node below `parent` (made when the path
// has no node there yet), unless that node holds it already. Null when the
// block points back up the path, the tree grows too deep, or the page is bad.
PathNode* load_child(MultiIndexFile& mdx, const IndexTag& tag, PathNode& parent, uint32_t block) {
  if (!parent.child) {
    parent.child = new_path_node(mdx);
    parent.child->parent = &parent;
  }
  PathNode& child = *parent.child;
  if (child.block == block && block != 0) return &child;
  if (on_path(&parent, block) || depth_of(&parent) + 1 >= kMaxTreeDepth) {
    if (!mdx.damaged) {
      print_message("Index page loop at block %u in mdx file %s ", block, mdx.file_name.c_str());
    }
    mdx.damaged = true;
    return nullptr;
  }
  return read_node(mdx, tag, child, block) ? &child : nullptr;
}

void take_key(IndexTag& tag, PathNode& node) {
  std::memcpy(tag.current_key, tag.page(node).key(node.entry), tag.key_length());
}

// The leaf the descent reached holds only smaller keys; the first entry not
// less than the key may follow in a later leaf.
int32_t search_on(MultiIndexFile& mdx, IndexTag& tag, const SearchKey& key, int32_t mode) {
  for (uint64_t steps = step_limit(mdx, tag); steps > 0; --steps) {
    int32_t record = tag_next(mdx, tag.leaf);
    if (record < 0) return 0;
    int cmp = compare_with_entry(tag, key, tag.current_key);
    if (cmp <= 0) return mode == kExactMatch && cmp == 0 ? kExactMatch : record;
  }
  return 0;
}

// The first of the page's n entries whose key is not less than `key`, or
// n + 1 when every key is less, by halving (a page's keys are in order), with
// the key's comparison to that entry (1 for n + 1).
uint32_t first_not_less(const IndexTag& tag, const NodePage& page, const SearchKey& key, int* cmp) {
  uint32_t low = 1, high = page.count() + 1;
  *cmp = 1;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int c = compare_with_entry(tag, key, page.key(middle));
    if (c > 0) {
      low = middle + 1;
    } else {
      high = middle;
      *cmp = c;
    }
  }
  return low;
}

// tag_search, which keeps the current key of an exact search that finds its key.
int32_t descend(MultiIndexFile& mdx, IndexTag& tag, const SearchKey& key, PathNode* node,
                int32_t mode) {
  if (!node || mdx.damaged) return -1;
  mdx.working_tag = &tag;
  tag.leaf = node;
  for (;;) {
    NodePage page = tag.page(*node);
    uint32_t n = page.count();
    int cmp = 1;
    const uint32_t i = first_not_less(tag, page, key, &cmp);
    if (!page.interior()) {
      // A leaf may stand where the path once went deeper; what hangs below is stale.
      node->child.reset();
      node->entry = i;
      if (i > n) return search_on(mdx, tag, key, mode);
      take_key(tag, *node);
      return mode == kExactMatch && cmp == 0 ? kExactMatch : static_cast<int32_t>(page.pointer(i));
    }
    // Interior: descend into the first child whose bound is not less than the
    // key, or into the trailing pointer's child when every bound is less.
    node->entry = i;
    take_key(tag, *node);
    PathNode* child = load_child(mdx, tag, *node, page.pointer(i));
    if (!child) return -1;
    node = child;
    tag.leaf = node;
  }
}

}  // namespace

uint64_t step_limit(const MultiIndexFile& mdx, const IndexTag& tag) {
  return (uint64_t{mdx.mdx_header.next_free_block()} / mdx.block_size() + 1) *
         (page_capacity(mdx, tag) + 1);
}

int32_t tag_search(MultiIndexFile& mdx, IndexTag& tag, const SearchKey& key, PathNode* node,
                   int32_t mode) {
  if (mode != kExactMatch) return descend(mdx, tag, key, node, mode);
  // An exact search only asks whether the key is there: when it is, the tag
  // keeps its current key (a rewrite refused for it still needs the record's).
  uint8_t kept[sizeof tag.current_key];
  std::memcpy(kept, tag.current_key, sizeof kept);
  int32_t result = descend(mdx, tag, key, node, mode);
  if (result == kExactMatch) std::memcpy(tag.current_key, kept, sizeof kept);
  return result;
}

int32_t tag_search(MultiIndexFile& mdx, IndexTag& tag, const char* text, PathNode* node,
                   int32_t mode) {
  return tag_search(mdx, tag, search_text(tag, text), node, mode);
}

int32_t tag_next(MultiIndexFile& mdx, PathNode* node) {
  IndexTag* tag = mdx.working_tag;
  if (!node || !tag || mdx.damaged) return -1;
  for (;;) {
    uint32_t slots = tag->page(*node).slots();
    if (node->entry < slots) {
      ++node->entry;
      break;
    }
    int32_t block = tag_next(mdx, node->parent);
    if (block < 0 || !node->parent) {
      node->entry = slots + 1;
      return -1;
    }
    if (!load_child(mdx, *tag, *node->parent, static_cast<uint32_t>(block))) return -1;
    node->entry = 0;
  }
  take_key(*tag, *node);
  return static_cast<int32_t>(tag->page(*node).pointer(node->entry));
}

int32_t tag_previous(MultiIndexFile& mdx, PathNode* node) {
  IndexTag* tag = mdx.working_tag;
  if (!node || !tag || mdx.damaged) return -1;
  for (;;) {
    if (node->entry > 1) {
      --node->entry;
      break;
    }
    int32_t block = tag_previous(mdx, node->parent);
    if (block < 0 || !node->parent) {
      node->entry = 0;
      return -1;
    }
    if (!load_child(mdx, *tag, *node->parent, static_cast<uint32_t>(block))) return -1;
    node->entry = tag->page(*node).slots() + 1;
  }
  take_key(*tag, *node);
  return static_cast<int32_t>(tag->page(*node).pointer(node->entry));
}

int32_t tag_rewind(MultiIndexFile& mdx, IndexTag& tag) {
  int32_t first = tag_search(mdx, tag, lowest_key(tag), tag.root.get(), 0);
  if (first < 0) return -1;
  // The search stands on the first entry (or behind the last of an empty
  // tag); one back stands before it.
  if (first > 0) --tag.leaf->entry;
  return 0;
}

int32_t tag_to_end(MultiIndexFile& mdx, IndexTag& tag) {
  PathNode* node = tag.root.get();
  if (!node || mdx.damaged) return -1;
  mdx.working_tag = &tag;
  for (;;) {
    tag.leaf = node;
    NodePage page = tag.page(*node);
    if (!page.interior()) {
      node->child.reset();
      node->entry = page.count() + 1;
      return 0;
    }
    // Down the trailing pointer, which leads to the greatest keys.
    node->entry = page.slots();
    node = load_child(mdx, tag, *node, page.pointer(node->entry));
    if (!node) return -1;
  }
}

}  // namespace quillbox
