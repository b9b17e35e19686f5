/*
 * Opens, reloads and closes key files and moves their pages between file and memory. Opening reads
 * the anchor first, because the expression in it names the key fields and its limits decide which
 * blocks read_key_page accepts; the leftmost path is loaded last. In memory the tree is a single
 * chain of nodes, one per level, each owning its child and pointing back to its parent. A bad page
 * sets the shared damaged flag. Page writes go out at once, or are gathered in a PageRun while
 * write_behind is set.
 */
#include "ndx/key_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

// Positions the file and reads `count` bytes; the system's code. A read that
// brings fewer bytes (the end of the file) counts as a failure.
uint32_t read_at(KeyFile& key_file, uint64_t offset, void* bytes, uint32_t count) {
  uint64_t position = 0;
  uint32_t rc = DosSetFilePtr(key_file.file_handle, static_cast<int64_t>(offset), SeekOrigin::begin,
                              &position);
  if (rc != 0) return rc;
  uint32_t got = 0;
  rc = DosRead(key_file.file_handle, bytes, count, &got);
  return rc == 0 && got != count ? uint32_t{kGeneralFailure} : rc;
}

// Looks for the block from this node up to the root; a page that names one of its own ancestors as
// a child would send a descent round in circles.
bool on_path(const KeyPage* node, uint32_t block) {
  for (; node; node = node->parent) {
    if (node->page_number == block) return true;
  }
  return false;
}

// Counts the levels above the node, so the root has depth 0.
int depth_of(const KeyPage& node) {
  int depth = 0;
  for (const KeyPage* p = node.parent; p; p = p->parent) ++depth;
  return depth;
}

// Counts whole blocks, leaving out a partial one at the end. A failed seek gives 0, which makes
// anchor_usable refuse an anchor with a root page. The file position is left at the end, so a read
// must set its own.
uint64_t file_blocks(KeyFile& key_file) {
  uint64_t end = 0;
  if (DosSetFilePtr(key_file.file_handle, 0, SeekOrigin::end, &end) != 0) return 0;
  return end / kKeyBlockBytes;
}

// Whether every page the anchor describes can lie in a 512-byte block and be
// searched without reading outside it. A page written after the last anchor
// write may be missing at the end of the file (its write failed), so the next
// free block may lie a few blocks beyond it.
bool anchor_usable(const KeyAnchor& a, uint64_t blocks) {
  uint32_t key = a.key_length(), entry = a.entry_size(), per_page = a.keys_per_page();
  if (key < 1 || key > kMaxKeyLength || (a.numeric() && key != 8)) return false;
  if (entry < key + 8 || entry > kMaxKeyEntrySize) return false;
  // With 24-byte entries, 21 per page give 21 * 24 + 4 = 508, which just fits; 22 would be
  // refused.
  if (per_page < 2 || per_page * entry + 4 > kKeyBlockBytes - 4) return false;
  uint32_t next_free = a.next_free_page();
  if (next_free < 1 || next_free > kMaxKeyBlocks || next_free > blocks + kMaxKeyTreeDepth) return false;
  uint32_t root = a.root_page();
  // Root 0 is a tree without pages. Another root must already lie within the file, without the
  // leeway given to the next free block, because it is read right away.
  return root == 0 || (root < next_free && root < blocks);
}

// The chain from the root down the leftmost pages, standing before the first entry.
bool load_leftmost_path(KeyFile& key_file) {
  // With root 0 the loop doesn't run: the key file opens without nodes, and that is no failure.
  uint32_t block = key_file.anchor.root_page();
  KeyPage* parent = nullptr;
  while (block != 0) {
    KeyPage* node;
    if (parent) {
      node = &child_node(*parent);
    } else {
      key_file.root_node = std::make_unique<KeyPage>();
      node = key_file.root_node.get();
    }
    key_file.current_node = node;
    // An interior page stands on entry 1, the one the descent goes through; the leaf is set back
    // to 0 below, so that the first step forward lands on its first entry.
    node->position = 1;
    if (!read_key_page(key_file, *node, block)) return false;
    KeyPageView page = key_file.page(*node);
    if (!page.interior()) {
      node->position = 0;
      break;
    }
    block = page.left(1);
    parent = node;
  }
  return true;
}

// Reads the anchor from block 0 and checks it. False after a message.
bool read_anchor(KeyFile& key_file) {
  const char* path = key_file.file_name.c_str();
  uint64_t position = 0;
  uint32_t got = 0;
  uint32_t rc = DosSetFilePtr(key_file.file_handle, 0, SeekOrigin::begin, &position);
  if (rc == 0) rc = DosRead(key_file.file_handle, key_file.anchor.bytes, kKeyBlockBytes, &got);
  if (rc != 0) {
    print_message("Dos read anchor error %3.3d for file %s ", static_cast<int>(rc), path);
    return false;
  }
  if (got != kKeyBlockBytes || !anchor_usable(key_file.anchor, file_blocks(key_file))) {
    print_message("Invalid key file anchor in file %s ", path);
    return false;
  }
  return true;
}

}  // namespace

KeyFile::~KeyFile() {
  if (file_handle != 0) DosClose(file_handle);
}

// Hands out the next free block and moves the anchor's count on, in memory alone: the file learns
// of it at the next write_anchor. When the file is full, block and anchor stay as they were.
int KeyFile::take_block(uint32_t& block) {
  uint32_t next = anchor.next_free_page();
  if (next >= kMaxKeyBlocks) {
    print_message("Key file full: %s ", file_name.c_str());
    return kKeyFileError;
  }
  block = next;
  anchor.set_next_free_page(next + 1);
  return 0;
}

KeyFile* as_key_file(IndexHandle& handle) {
  return handle.kind == IndexKind::key_file ? static_cast<KeyFile*>(&handle) : nullptr;
}

// A serial that belongs to another kind of index gives nullptr, just as an unknown one does.
KeyFile* find_key_file(vellumData& table, uint32_t serial) {
  for (auto& index : table.index_list) {
    if (index->serial == serial) return as_key_file(*index);
  }
  return nullptr;
}

// Blanks behind a name are dropped here, while define_key_file looks up each piece as written. On
// failure key_fields holds the fields found so far, so the caller must not build keys with it.
bool resolve_key_fields(KeyFile& key_file, vellumData& table) {
  key_file.key_fields.clear();
  std::string expression(key_file.anchor.expression(), key_file.anchor.expression_length());
  for (std::string piece : expression_pieces(expression)) {
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    const FieldDesc* field = find_field(table, piece.c_str());
    if (!field) {
      print_message("Unknown field specified in key file open\n");
      return false;
    }
    key_file.key_fields.push_back({field->data, field->width});
  }
  return true;
}

int open_key_file(vellumData& table, const char* path, KeyFile** opened) {
  table.index_list.push_back(std::make_unique<KeyFile>());
  auto* key_file = static_cast<KeyFile*>(table.index_list.back().get());
  // The key file joins the list before it is opened, so each failure has to take it out again; the
  // pointer is not to be used after that.
  auto refuse = [&](int code) {
    remove_index(table, key_file);
    return code;
  };
  uint32_t rc = DosOpen(path, kExistsOpen, table.open_mode | cache_mode(table) | kNoByteLocks,
                        &key_file->file_handle, &key_file->open_action);
  if (rc != 0) {
    key_file->file_handle = 0;
    print_message("Dos open error %3.3d for file %s ", static_cast<int>(rc), path);
    return refuse(kKeyFileError);
  }
  // Set before the anchor and pages are read, because their messages take the path from here.
  key_file->file_name = path;
  if (!read_anchor(*key_file)) return refuse(kKeyFileError);
  if (!resolve_key_fields(*key_file, table)) return refuse(kKeyFieldMissing);
  if (key_file->key_fields.empty()) {
    print_message("Key expression names no field in file %s ", path);
    return refuse(kKeyFileError);
  }
  if (!load_leftmost_path(*key_file)) return refuse(kKeyFileError);
  if (opened) *opened = key_file;
  return 0;
}

int reload_key_file(KeyFile& key_file) {
  // Copied before read_anchor overwrites the anchor's bytes, for the comparison below.
  const std::string expression(key_file.anchor.expression(), key_file.anchor.expression_length());
  key_file.kept_pages.clear();
  // current_node points into the chain that root_node owns, so it is cleared before the nodes go.
  key_file.current_node = nullptr;
  key_file.root_node.reset();
  // Cleared before the pages are read again: read_key_page keeps quiet about a bad page while the
  // flag is set.
  key_file.damaged = false;
  // The key fields were resolved from the expression: another one (the file
  // made again over other fields) would need other keys than this table builds.
  bool same_expression =
      read_anchor(key_file) &&
      expression == std::string(key_file.anchor.expression(), key_file.anchor.expression_length());
  if (same_expression && load_leftmost_path(key_file)) return 0;
  // When the path fails to load instead, read_key_page has already given its message.
  if (!same_expression) print_message("Key file %s was changed beyond use ", key_file.file_name.c_str());
  key_file.damaged = true;
  return kKeyFileError;
}

// Writes nothing: a build still open or a changed anchor must be finished and written before. The
// zeroed handle keeps the destructor, or a second call, from closing it again.
int close_key_file(KeyFile& key_file) {
  if (key_file.file_handle != 0) DosClose(key_file.file_handle);
  key_file.file_handle = 0;
  key_file.current_node = nullptr;
  key_file.root_node.reset();
  return 0;
}

void build_key(const KeyFile& key_file, const uint8_t* record, uint8_t* out) {
  build_key_bytes(key_file.shape(), key_file.key_fields, record, out);
}

// Makes the node stand for the block and fills its image. On failure the node keeps the block
// number but its image is all zeros, so no half-read entries remain, and the key file is marked
// damaged.
bool read_key_page(KeyFile& key_file, KeyPage& node, uint32_t block) {
  node.page_number = block;
  std::memset(node.image, 0, sizeof node.image);
  // The search starts at the parent because the node itself already carries this block number.
  // With the path 5, 7, a child pointer back to 5 is found here; the depth limit ends chains that
  // grow too long without repeating.
  bool loop = on_path(node.parent, block) || depth_of(node) >= kMaxKeyTreeDepth;
  // The block is checked before the read, and the count after it, since a count above the page's
  // capacity would lead searches past the entries.
  bool ok = !loop && block >= 1 && block < key_file.anchor.next_free_page() &&
            key_file.kept_pages.read(block, node.image, key_file.caught_up, [&] {
              return read_at(key_file, uint64_t{block} * kKeyBlockBytes, node.image, kKeyBlockBytes);
            }) == 0 &&
            key_file.page(node).count() <= key_file.keys_per_page();
  if (ok && key_file.page(node).interior()) key_file.kept_pages.favour(block);
  if (!ok) {
    // The first bad page gives a message; later ones stay silent until a reload or a new build
    // clears the flag.
    if (!key_file.damaged) {
      print_message(loop ? "Key page loop at block %u in key file %s "
                         : "Invalid key page at block %u in key file %s ",
                    block, key_file.file_name.c_str());
    }
    key_file.damaged = true;
    std::memset(node.image, 0, sizeof node.image);
  }
  return ok;
}

namespace {

int write_pages(KeyFile& key_file, uint32_t block, const uint8_t* pages, uint32_t count) {
  uint32_t rc = key_file.kept_pages.write(key_file.file_handle, block, pages, count, key_file.caught_up);
  if (rc != 0) {
    print_message("Dos write page error %3.3d for file %s ", static_cast<int>(rc),
                  key_file.file_name.c_str());
    return kKeyFileError;
  }
  return 0;
}

}  // namespace

// While write_behind is set, 0 can mean that the page is merely held; its write may still fail at
// a later add or flush.
int write_key_page(KeyFile& key_file, const KeyPage& node) {
  if (node.page_number == 0) return kKeyFileError;  // block 0 is the anchor
  if (key_file.write_behind) return key_file.write_behind->add(key_file, node);
  return write_pages(key_file, node.page_number, node.image, 1);
}

int PageRun::add(KeyFile& key_file, const KeyPage& node) {
  const uint32_t held = static_cast<uint32_t>(bytes_.size() / kKeyBlockBytes);
  const uint32_t block = node.page_number;
  // Holding blocks 4 to 6, block 5 replaces its held copy at byte 512, 7 is appended, and 9 first
  // flushes the run and starts a new one. Testing block >= first_ first keeps the unsigned
  // subtraction from wrapping.
  if (held > 0 && block >= first_ && block - first_ < held) {
    std::copy(node.image, node.image + kKeyBlockBytes, bytes_.begin() + size_t{block - first_} * kKeyBlockBytes);
    return 0;
  }
  int rc = 0;
  // A failed flush doesn't lose the new page: it is still taken in, and the code returned belongs
  // to the pages before it.
  if (held > 0 && (block != first_ + held || held == kMostPages)) rc = flush(key_file);
  if (bytes_.empty()) first_ = block;
  bytes_.insert(bytes_.end(), node.image, node.image + kKeyBlockBytes);
  return rc;
}

int PageRun::flush(KeyFile& key_file) {
  const uint32_t held = static_cast<uint32_t>(bytes_.size() / kKeyBlockBytes);
  int rc = held > 0 ? write_pages(key_file, first_, bytes_.data(), held) : 0;
  // The pages are let go even when the write failed, so they are not tried again and the returned
  // code is the only sign of it.
  bytes_.clear();
  return rc;
}

// Goes straight to the file even while write_behind is set, so held pages must be flushed first if
// the anchor names them.
int write_anchor(KeyFile& key_file) {
  uint32_t rc = write_at(key_file.file_handle, 0, key_file.anchor.bytes, kKeyBlockBytes);
  if (rc != 0) {
    print_message("Dos write anchor error %3.3d for file %s ", static_cast<int>(rc),
                  key_file.file_name.c_str());
    return kKeyFileError;
  }
  return 0;
}

// The node made for a level is used again for the next page there, so it may still hold the former
// page until read_key_page fills it.
KeyPage& child_node(KeyPage& node) {
  if (!node.child) {
    node.child = std::make_unique<KeyPage>();
    node.child->parent = &node;
  }
  return *node.child;
}

}  // namespace quillbox
