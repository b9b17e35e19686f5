#include "mdx/tag_insert.h"

#include <algorithm>
#include <cstring>

#include "mdx/tag_key.h"
#include "mdx/tag_search.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

void put_entry(const IndexTag& tag, NodePage& page, uint32_t i, uint32_t pointer, const uint8_t* key) {
  page.set_pointer(i, pointer);
  std::memset(page.key(i), 0, tag.item_length() - 4u);
  std::memcpy(page.key(i), key, tag.key_length());
}

// The tag has no page yet: the entry becomes its root leaf.
int insert_first_page(MultiIndexFile& mdx, IndexTag& tag, const uint8_t* key, uint32_t pointer) {
  tag.root = new_path_node(mdx);
  PathNode& node = *tag.root;
  tag.leaf = &node;
  node.entry = 1;
  node.block = mdx.take_block();
  tag.header.set_root_block(node.block);
  tag.header.add_tag_blocks(mdx.block_size());
  if (int rc = write_mdx_header(mdx); rc != 0) return rc;
  NodePage page = tag.page(node);
  page.set_count(1);
  put_entry(tag, page, 1, pointer, key);
  page.set_trailer(0);
  if (int rc = write_tag_header(mdx, tag); rc != 0) return rc;
  return write_node(mdx, node);
}

// A split reached the root: a new root above it holds the one key passed up,
// pointing left to `pointer` and, by its trailing pointer, right to `right`.
int grow_root(MultiIndexFile& mdx, IndexTag& tag, const uint8_t* key, uint32_t pointer,
              uint32_t right) {
  auto root = new_path_node(mdx);
  NodePage page = tag.page(*root);
  page.set_count(1);
  put_entry(tag, page, 1, pointer, key);
  page.set_trailer(right);
  root->entry = 1;
  root->child = std::move(tag.root);
  root->child->parent = root.get();
  root->block = mdx.take_block();
  tag.header.set_root_block(root->block);
  tag.header.add_tag_blocks(mdx.block_size());
  tag.root = std::move(root);
  if (int rc = write_mdx_header(mdx); rc != 0) return rc;
  if (int rc = write_tag_header(mdx, tag); rc != 0) return rc;
  return write_node(mdx, *tag.root);
}

// The node's page holds one entry more than it may. The part with the new
// entry keeps the larger half; the left part moves to a new block, the right
// part stays in the old one, and the left part's greatest key goes up. 0, or
// the code of the first write that failed.
int split_node(MultiIndexFile& mdx, IndexTag& tag, PathNode& node) {
  NodePage page = tag.page(node);
  const size_t item = tag.item_length();
  const uint32_t count = page.count();
  const uint32_t half = count / 2;
  const uint32_t rest = count - half;
  const bool interior = page.interior();
  const std::vector<uint8_t> whole = node.page;
  const NodePage original(const_cast<uint8_t*>(whole.data()), tag.item_length());

  tag.header.add_tag_blocks(mdx.block_size());
  const uint32_t old_block = node.block;
  const uint32_t new_block = mdx.take_block();
  if (int rc = write_mdx_header(mdx); rc != 0) return rc;
  uint8_t separator[kMaxKeyLength + 2] = {};

  if (node.entry > half) {
    // Left part: entries 1..half; an interior page's entry `half` gives its
    // pointer to the trailing pointer and its key to the parent.
    if (interior) {
      page.set_count(half - 1);
    } else {
      page.set_count(half);
      page.set_trailer(0);
    }
    node.block = new_block;
    if (int rc = write_node(mdx, node); rc != 0) return rc;
    std::memcpy(separator, original.key(half), tag.key_length());
    if (int rc = node_insert(mdx, node.parent, separator, new_block, old_block); rc != 0) return rc;
    // Right part: entries half+1..count with the trailing pointer.
    std::copy(whole.begin(), whole.end(), node.page.begin());
    std::memmove(page.entry(1), page.entry(half + 1), rest * item + 4);
    page.set_count(rest);
    node.entry -= half;
    node.block = old_block;
    return write_node(mdx, node);
  }
  std::memmove(page.entry(1), page.entry(rest + 1), half * item + 4);
  page.set_count(half);
  if (int rc = write_node(mdx, node); rc != 0) return rc;
  std::copy(whole.begin(), whole.end(), node.page.begin());
  node.block = new_block;
  if (interior) {
    page.set_count(rest - 1);
  } else {
    page.set_count(rest);
    page.set_trailer(0);
  }
  if (int rc = write_node(mdx, node); rc != 0) return rc;
  std::memcpy(separator, original.key(rest), tag.key_length());
  return node_insert(mdx, node.parent, separator, new_block, old_block);
}

}  // namespace

int node_insert(MultiIndexFile& mdx, PathNode* node, const uint8_t* key, uint32_t pointer,
                uint32_t right) {
  IndexTag& tag = *mdx.working_tag;
  if (!tag.root) return insert_first_page(mdx, tag, key, pointer);
  if (!node) return grow_root(mdx, tag, key, pointer, right);

  NodePage page = tag.page(*node);
  const uint32_t n = page.count();
  const uint32_t trailer = page.trailer();
  const uint32_t at = std::clamp<uint32_t>(node->entry, 1, n + 1);
  if (at <= n) std::memmove(page.entry(at + 1), page.entry(at), (n - at + 1) * size_t{tag.item_length()});
  put_entry(tag, page, at, pointer, key);
  page.set_count(n + 1);
  page.set_trailer(trailer);
  node->entry = at;
  if (int rc = write_node(mdx, *node); rc != 0) return rc;
  return n + 1 > page_capacity(mdx, tag) ? split_node(mdx, tag, *node) : 0;
}

int tag_insert(MultiIndexFile& mdx, const uint8_t* key, int32_t record) {
  IndexTag& tag = *mdx.working_tag;
  if (mdx.damaged) return kMdxFileError;
  if (tag.root) {
    int32_t found = tag_search(mdx, tag, exact_key(tag, key), tag.root.get(), -1);
    if (mdx.damaged) return kMdxFileError;
    bool on_equal = found > 0 && same_key(tag, key, tag.current_key);
    if (on_equal && tag.header.unique()) {
      print_message("Would add duplicate");
      return kDuplicateKey;
    }
    // A new entry goes behind every entry with an equal key.
    for (uint64_t steps = step_limit(mdx, tag); on_equal && steps > 0; --steps) {
      on_equal = tag_next(mdx, tag.leaf) >= 0 && same_key(tag, key, tag.current_key);
    }
    if (mdx.damaged) return kMdxFileError;
  }
  return node_insert(mdx, tag.leaf, key, static_cast<uint32_t>(record), 0);
}

int tag_delete_current(MultiIndexFile& mdx) {
  IndexTag* tag = mdx.working_tag;
  if (!tag || !tag->leaf || mdx.damaged) return kMdxFileError;
  PathNode& leaf = *tag->leaf;
  NodePage page = tag->page(leaf);
  const uint32_t n = page.count();
  if (page.interior() || leaf.entry < 1 || leaf.entry > n) return kMdxFileError;
  std::memmove(page.entry(leaf.entry), page.entry(leaf.entry + 1),
               (n - leaf.entry) * size_t{tag->item_length()});
  page.set_count(n - 1);
  page.set_trailer(0);
  return write_node(mdx, leaf);
}

}  // namespace quillbox
