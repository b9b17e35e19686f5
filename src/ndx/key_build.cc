#include "ndx/key_build.h"

#include <cstring>
#include <vector>

#include "core/key_sort.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

int first_failure(int a, int b) { return a != 0 ? a : b; }

// Reads every record and gathers its key; a record the filter rejects is left
// out. Each record read refreshes the current key of every index, so the key
// file's current key is the record's key.
int gather_keys(const vellumData& table, RecordSource& records, const KeyFile& key_file, KeyRun& run) {
  for (uint32_t i = 1; i <= table.record_count(); ++i) {
    int rc = records.read(static_cast<int32_t>(i));
    if (rc > 0) return rc;
    if (rc < 0) continue;
    run.add(i, key_file.current_key);
  }
  return 0;
}

// A fresh leaf level as the whole tree, its page at `block`.
KeyPage& start_leaves(KeyFile& key_file, uint32_t block) {
  key_file.root_node = std::make_unique<KeyPage>();
  KeyPage& leaves = *key_file.root_node;
  key_file.current_node = &leaves;
  leaves.page_number = block;
  key_file.anchor.set_root_page(block);
  return leaves;
}

KeyPage& deepest_node(KeyFile& key_file) {
  KeyPage* node = key_file.root_node.get();
  while (node->child) node = node->child.get();
  return *node;
}

// Drops the old pages and writes the tree of the sorted keys, from block 1.
// The pages reach the file in runs of blocks.
int write_tree(KeyFile& key_file, const KeyRun& run) {
  PageRun pages;
  key_file.write_behind = &pages;
  key_file.current_node = nullptr;
  key_file.root_node.reset();
  key_file.anchor.set_next_free_page(2);
  KeyPage& leaves = start_leaves(key_file, 1);
  const KeyShape shape = key_file.shape();
  const uint8_t* previous = nullptr;
  int rc = 0;
  for (uint32_t i = 0; i < run.size(); ++i) {
    const uint8_t* key = run.key(i);
    if (previous && key_file.unique() && same_key(shape, previous, key)) {
      print_message("Duplicate key not written to index file");
      continue;
    }
    rc = first_failure(rc, append_built_entry(key_file, leaves, key, run.record(i)));
    previous = key;
  }
  rc = first_failure(rc, finish_built_levels(key_file, leaves));
  key_file.write_behind = nullptr;
  return rc;
}

int cut_file_behind_last_block(KeyFile& key_file) {
  key_file.kept_pages.drop(key_file.anchor.next_free_page(), UINT32_MAX);
  return static_cast<int>(resize_file(key_file.file_handle, uint64_t{key_file.anchor.next_free_page()} * kKeyBlockBytes));
}

}  // namespace

int append_built_entry(KeyFile& key_file, KeyPage& node, const uint8_t* key, uint32_t value) {
  KeyPageView page = key_file.page(node);
  const size_t key_length = key_file.shape().length;
  int rc = 0;
  if (node.position == key_file.keys_per_page()) {
    key_file.current_node = &node;
    // An interior page's last entry keeps only its pointer: the trailing pointer.
    if (node.child) page.set_count(page.count() - 1);
    rc = write_key_page(key_file, node);
    if (!node.parent) {
      auto parent = std::make_unique<KeyPage>();
      uint32_t block = 0;
      if (int taken = key_file.take_block(block); taken != 0) return taken;
      parent->page_number = block;
      parent->child = std::move(key_file.root_node);
      node.parent = parent.get();
      key_file.root_node = std::move(parent);
      key_file.anchor.set_root_page(block);
    }
    KeyBuffer greatest = {};
    std::memcpy(greatest, page.key(node.position), key_length);
    rc = first_failure(rc, append_built_entry(key_file, *node.parent, greatest, node.page_number));
    uint32_t block = 0;
    if (int taken = key_file.take_block(block); taken != 0) return taken;
    node.page_number = block;
    node.position = 1;
    std::memset(node.image, 0, sizeof node.image);
  } else {
    ++node.position;
  }
  page.set_count(page.count() + 1);
  if (node.child) page.set_left(node.position, value);
  else page.set_record(node.position, value);
  std::memcpy(page.key(node.position), key, key_length);
  return rc;
}

int finish_built_levels(KeyFile& key_file, KeyPage& leaves) {
  int rc = 0;
  for (KeyPage* node = &leaves; node; node = node->parent) {
    key_file.current_node = node;
    KeyPageView page = key_file.page(*node);
    // A level above the leaves exists only once a page below it filled, so
    // every node with a parent stands on an entry.
    if (node->parent) {
      rc = first_failure(rc, append_built_entry(key_file, *node->parent, page.key(node->position),
                                                node->page_number));
    }
    if (node->child) page.set_count(page.count() - 1);
    rc = first_failure(rc, write_key_page(key_file, *node));
  }
  // Every page is in the file before the anchor names the new root.
  if (key_file.write_behind) rc = first_failure(rc, key_file.write_behind->flush(key_file));
  return first_failure(rc, write_anchor(key_file));
}

int build_key_file(vellumData& table, KeyFile& key_file, RecordSource& records) {
  if (table.record_count() == 0) {
    print_message("No records to index");
    return 0;
  }
  KeyRun run(key_file.shape(), table.record_count());
  if (!run.ok()) {
    print_message("Not enough memory for index sorting");
    return kNoSortMemory;
  }
  int rc = gather_keys(table, records, key_file, run);
  if (rc == 0) {
    run.sort();
    key_file.client_build = false;
    key_file.damaged = false;
    rc = write_tree(key_file, run);
    if (int size_rc = cut_file_behind_last_block(key_file); size_rc != 0) rc = size_rc;
  }
  records.restore();
  return rc;
}

int append_client_entry(KeyFile& key_file, const uint8_t* key, int32_t record) {
  if (key_file.damaged) return kKeyFileError;
  if (record <= 0) return kInvalidParameter;
  const KeyShape shape = key_file.shape();
  if (!key_file.client_build) {
    if (key_file.root_node || key_file.anchor.root_page() != 0) return kInvalidParameter;
    uint32_t block = 0;
    if (int rc = key_file.take_block(block); rc != 0) return rc;
    start_leaves(key_file, block);
    key_file.client_build = true;
  } else {
    int d = compare_with_entry(shape, exact_key(shape, key), key_file.last_built_key);
    if (d < 0) return kInvalidParameter;
    if (d == 0 && key_file.unique()) {
      print_message("Duplicate key not written to index file");
      return kDuplicateKey;
    }
  }
  std::memcpy(key_file.last_built_key, key, shape.length);
  return append_built_entry(key_file, deepest_node(key_file), key, static_cast<uint32_t>(record));
}

int finish_client_build(KeyFile& key_file) {
  if (!key_file.client_build) return 0;
  key_file.client_build = false;
  int rc = finish_built_levels(key_file, deepest_node(key_file));
  if (int size_rc = cut_file_behind_last_block(key_file); size_rc != 0) rc = size_rc;
  return rc;
}

}  // namespace quillbox
