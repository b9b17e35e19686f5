#include "ndx/key_insert.h"

#include <cstring>

#include "ndx/key_search.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

int first_failure(int a, int b) { return a != 0 ? a : b; }

void put_entry(const KeyFile& key_file, KeyPageView page, uint32_t i, uint32_t left,
               uint32_t record, const uint8_t* key) {
  page.set_left(i, left);
  page.set_record(i, record);
  std::memcpy(page.key(i), key, key_file.shape().length);
}

size_t chain_depth(const KeyFile& key_file) {
  size_t depth = 0;
  for (const KeyPage* node = key_file.root_node.get(); node; node = node->child.get()) ++depth;
  return depth;
}

// The file has no page yet: the entry becomes its root leaf.
int insert_first_page(KeyFile& key_file, const uint8_t* key, int32_t record) {
  uint32_t block = 0;
  if (int rc = key_file.take_block(block); rc != 0) return rc;
  key_file.root_node = std::make_unique<KeyPage>();
  KeyPage& node = *key_file.root_node;
  key_file.current_node = &node;
  node.position = 1;
  node.page_number = block;
  key_file.anchor.set_root_page(block);
  KeyPageView page = key_file.page(node);
  put_entry(key_file, page, 1, 0, static_cast<uint32_t>(record), key);
  page.set_count(1);
  int rc = write_key_page(key_file, node);
  return first_failure(rc, write_anchor(key_file));
}

// A split reached the root: a new root above it holds the one key passed up,
// leading left to `left` and, by its trailing pointer, right to `right`.
int grow_root(KeyFile& key_file, const uint8_t* key, uint32_t left, uint32_t right) {
  uint32_t block = 0;
  if (int rc = key_file.take_block(block); rc != 0) return rc;
  auto root = std::make_unique<KeyPage>();
  KeyPageView page = key_file.page(*root);
  put_entry(key_file, page, 1, left, 0, key);
  page.set_left(2, right);
  page.set_count(1);
  root->position = 1;
  root->page_number = block;
  root->child = std::move(key_file.root_node);
  root->child->parent = root.get();
  key_file.root_node = std::move(root);
  key_file.anchor.set_root_page(block);
  int rc = write_key_page(key_file, *key_file.root_node);
  return first_failure(rc, write_anchor(key_file));
}

// The node's page holds keys_per_page + 1 keys. The part holding the new entry
// (at the node's position) gets the larger half: the lower part when the new
// entry lies in the upper half stays in the old block and the upper part goes
// to a new one; else the upper part stays and the lower part moves. The lower
// part's greatest key goes up, leading to the lower part. In an interior page
// that key's entry becomes the lower part's trailing pointer.
int split(KeyFile& key_file, KeyPage& node) {
  KeyPageView page = key_file.page(node);
  const size_t entry = key_file.entry_size();
  const uint32_t k = page.count();
  const uint32_t h = k / 2;
  const uint32_t r = k - h;
  const bool interior = page.interior();
  uint8_t copy[kKeyImageSize];
  std::memcpy(copy, node.image, sizeof copy);
  const KeyPageView original(copy, key_file.entry_size());
  const uint32_t old_block = node.page_number;
  uint32_t new_block = 0;
  if (int rc = key_file.take_block(new_block); rc != 0) return rc;
  KeyBuffer separator = {};
  uint32_t left = 0, right = 0;
  int rc = 0;
  if (node.position > h) {
    page.set_count(interior ? h - 1 : h);
    rc = write_key_page(key_file, node);
    std::memcpy(separator, original.key(h), key_file.shape().length);
    std::memmove(page.entry(1), page.entry(h + 1), (r + 1) * entry);
    page.set_count(r);
    node.position -= h;
    node.page_number = new_block;
    left = old_block;
    right = new_block;
  } else {
    std::memmove(page.entry(1), page.entry(r + 1), (h + 1) * entry);
    page.set_count(h);
    rc = write_key_page(key_file, node);
    std::memcpy(node.image, copy, sizeof copy);
    node.page_number = new_block;
    page.set_count(interior ? r - 1 : r);
    std::memcpy(separator, original.key(r), key_file.shape().length);
    left = new_block;
    right = old_block;
  }
  rc = first_failure(rc, write_key_page(key_file, node));
  rc = first_failure(rc, write_anchor(key_file));
  int up = node.parent ? insert_entry(key_file, node.parent, separator, left, right, 0)
                       : grow_root(key_file, separator, left, right);
  return first_failure(rc, up);
}

}  // namespace

int insert_entry(KeyFile& key_file, KeyPage* node, const uint8_t* key, uint32_t left,
                 uint32_t right, int32_t record) {
  if (key_file.damaged) return kKeyFileError;
  if (!key_file.root_node) return insert_first_page(key_file, key, record);
  if (left > 0 && record > 0) return grow_root(key_file, key, left, static_cast<uint32_t>(record));
  if (!node) return kInvalidParameter;

  KeyPageView page = key_file.page(*node);
  const uint32_t count = page.count();
  uint32_t p = node->position < 1 ? 1 : node->position;
  if (p > count + 1) p = count + 1;
  node->position = p;
  if (p <= count) {
    // Entries p on move one place up, an interior page's trailing pointer with them.
    page.set_left(count + 2, page.left(count + 1));
    std::memmove(page.entry(p + 1), page.entry(p), size_t{count - p + 1} * key_file.entry_size());
  }
  put_entry(key_file, page, p, left, static_cast<uint32_t>(record), key);
  if (right > 0) page.set_left(p + 1, right);
  page.set_count(count + 1);
  key_file.current_node = node;
  if (count + 1 > key_file.keys_per_page()) return split(key_file, *node);
  return write_key_page(key_file, *node);
}

int insert_key(KeyFile& key_file, const uint8_t* key, int32_t record) {
  if (key_file.damaged) return kKeyFileError;
  const SearchKey search = exact_key(key_file.shape(), key);
  KeyPage* root = key_file.root_node.get();
  if (key_file.unique() && search_key(key_file, search, root, kExactKey) == kExactKey) {
    print_message("Would add duplicate");
    return kDuplicateKey;
  }
  // An insertion takes at most one new block per level and one for a new root.
  if (uint64_t{key_file.anchor.next_free_page()} + chain_depth(key_file) + 1 > kMaxKeyBlocks) {
    print_message("Key file full: %s ", key_file.file_name.c_str());
    return kKeyFileError;
  }
  if (root) search_key(key_file, search, root, kFirstGreater);
  if (key_file.damaged) return kKeyFileError;
  const uint32_t blocks_before = key_file.anchor.next_free_page();
  int rc = insert_entry(key_file, key_file.current_node, key, 0, 0, record);
  // After a split the nodes above may hold other pages than the one leading
  // to the new entry: find it again, so stepping goes on from there.
  if (key_file.anchor.next_free_page() != blocks_before) {
    search_key(key_file, search, key_file.root_node.get(), record);
  }
  return rc;
}

int delete_current_key(KeyFile& key_file) {
  if (key_file.damaged) return kKeyFileError;
  KeyPage* node = key_file.current_node;
  if (!node) return kInvalidParameter;
  KeyPageView page = key_file.page(*node);
  const uint32_t count = page.count();
  const uint32_t p = node->position;
  if (page.interior() || p < 1 || p > count) return kInvalidParameter;
  if (p < count) {
    std::memmove(page.entry(p), page.entry(p + 1), size_t{count - p} * key_file.entry_size());
  }
  page.set_count(count - 1);
  return write_key_page(key_file, *node);
}

}  // namespace quillbox
