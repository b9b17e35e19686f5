#include "ndx/key_search.h"

#include <cstring>

namespace quillbox {
namespace {

// The node below `node`, holding `block`: read unless it holds it already.
// Null when the page can't be had (the file is then marked damaged).
KeyPage* descend(KeyFile& key_file, KeyPage& node, uint32_t block) {
  KeyPage& child = child_node(node);
  if (child.page_number == block && block != 0) return &child;
  key_file.current_node = &child;
  return read_key_page(key_file, child, block) ? &child : nullptr;
}

// The value a step hands back: an interior entry's child block, a leaf
// entry's record number.
int32_t entry_value(KeyFile& key_file, KeyPage& node) {
  KeyPageView page = key_file.page(node);
  uint32_t left = page.left(node.position);
  return static_cast<int32_t>(left != 0 ? left : page.record(node.position));
}

void take_key(KeyFile& key_file, KeyPage& node) {
  std::memcpy(key_file.current_key, key_at(key_file, node), key_file.shape().length);
}

// The leaf the search reached ends before it could answer: the answer lies in
// the entries that follow (keys removed from a leaf leave its bound above the
// keys it still holds, and a run of equal keys may go on in the next leaf).
int32_t search_on(KeyFile& key_file, const SearchKey& key, int32_t target) {
  for (uint64_t steps = step_limit(key_file); steps > 0; --steps) {
    int32_t record = next_key(key_file, key_file.current_node);
    if (record < 0) return key_file.damaged ? -1 : 0;
    take_key(key_file, *key_file.current_node);
    int d = compare_with_entry(key_file.shape(), key, key_file.current_key);
    if (d > 0) continue;
    if (d < 0) return target == kFirstAtLeast ? record : -1;
    if (target == kFirstAtLeast || record == target) return record;
    if (target == kExactKey) return kExactKey;
  }
  return 0;
}

}  // namespace

uint64_t step_limit(const KeyFile& key_file) {
  return (uint64_t{key_file.anchor.next_free_page()} + 1) * (key_file.keys_per_page() + 2u);
}

const uint8_t* key_at(KeyFile& key_file, KeyPage& node) {
  return key_file.page(node).key(node.position);
}

int32_t search_key(KeyFile& key_file, const SearchKey& key, KeyPage* node, int32_t target) {
  if (!node || key_file.damaged) return -1;
  const KeyShape shape = key_file.shape();
  for (;;) {
    key_file.current_node = node;
    KeyPageView page = key_file.page(*node);
    const uint32_t count = page.count();
    const bool interior = page.interior();
    const uint32_t slots = count + (interior ? 1 : 0);
    KeyPage* child = nullptr;
    for (node->position = 1; node->position <= slots; ++node->position) {
      const uint32_t p = node->position;
      int d = p <= count ? compare_with_entry(shape, key, page.key(p)) : -1;
      if (d > 0) continue;
      take_key(key_file, *node);
      if (interior) {
        // The first subtree whose bound is not less than the key, or the
        // trailing pointer's when every bound is less.
        child = descend(key_file, *node, page.left(p));
        if (!child) return -1;
        break;
      }
      if (d < 0) return target > 0 || target == kExactKey ? -1 : static_cast<int32_t>(page.record(p));
      int32_t record = static_cast<int32_t>(page.record(p));
      if (target == kFirstAtLeast || (target > 0 && record == target)) return record;
      if (target == kExactKey) return kExactKey;
    }
    if (child) {
      node = child;
      continue;
    }
    // The leaf ended: position stands behind its last entry.
    return target == kFirstGreater ? 0 : search_on(key_file, key, target);
  }
}

void key_to_edge(KeyFile& key_file, KeyEdge edge) {
  const bool last = edge == KeyEdge::behind_last;
  KeyPage* node = key_file.damaged ? nullptr : key_file.root_node.get();
  while (node) {
    key_file.current_node = node;
    KeyPageView page = key_file.page(*node);
    if (!page.interior()) {
      node->position = last ? page.slots() + 1 : 0;
      return;
    }
    node->position = last ? page.slots() : 1;
    node = descend(key_file, *node, page.left(node->position));
  }
}

int32_t next_key(KeyFile& key_file, KeyPage* node) {
  if (!node || key_file.damaged) return -1;
  for (;;) {
    const uint32_t slots = key_file.page(*node).slots();
    if (node->position < slots) {
      ++node->position;
      break;
    }
    // A level above that can't step stays on the entry this node's page hangs from.
    const uint32_t kept = node->parent ? node->parent->position : 0;
    int32_t block = next_key(key_file, node->parent);
    if (block < 0 || !node->parent) {
      if (node->parent) node->parent->position = kept;
      node->position = slots + 1;
      return -1;
    }
    if (!read_key_page(key_file, *node, static_cast<uint32_t>(block))) return -1;
    node->position = 0;
  }
  key_file.current_node = node;
  return entry_value(key_file, *node);
}

int32_t previous_key(KeyFile& key_file, KeyPage* node) {
  if (!node || key_file.damaged || node->position == 0) return -1;
  for (;;) {
    const uint32_t slots = key_file.page(*node).slots();
    if (node->position > slots + 1) node->position = slots + 1;
    if (node->position > 1) {
      --node->position;
      break;
    }
    const uint32_t kept = node->parent ? node->parent->position : 0;
    int32_t block = previous_key(key_file, node->parent);
    if (block < 0 || !node->parent) {
      if (node->parent) node->parent->position = kept;
      node->position = 0;
      return -1;
    }
    if (!read_key_page(key_file, *node, static_cast<uint32_t>(block))) return -1;
    node->position = key_file.page(*node).slots() + 1;
  }
  key_file.current_node = node;
  return entry_value(key_file, *node);
}

}  // namespace quillbox
