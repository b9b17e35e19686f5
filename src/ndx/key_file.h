// An open key file in memory: its anchor, its key fields, the chain of page
// nodes (one per tree level) that searches and insertions pass through, and
// the moves of anchor and pages between file and memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/index_handle.h"
#include "core/index_key.h"
#include "core/page_cache.h"
#include "core/table.h"
#include "ndx/ndx_format.h"

namespace quillbox {

// One level of the page chain: the page of that level the last search,
// step or insertion passed through, and the entry it stands on.
struct KeyPage {
  KeyPage* parent = nullptr;       // the level above; null at the root
  std::unique_ptr<KeyPage> child;  // the level below; null at the deepest node
  uint32_t position = 0;           // from 1; 0 = before the first entry
  uint32_t page_number = 0;        // block of the page held; 0 = none yet
  uint8_t image[kKeyImageSize] = {};
};

struct KeyFile;

// Pages a build writes, held while their blocks follow one another and then
// written in one go.
class PageRun {
 public:
  // Holds the node's page, first writing what it held when the page does not
  // follow on. 0, or kKeyFileError.
  int add(KeyFile& key_file, const KeyPage& node);
  // Writes what it holds. 0, or kKeyFileError after a message.
  int flush(KeyFile& key_file);

 private:
  static constexpr uint32_t kMostPages = 128;
  std::vector<uint8_t> bytes_;
  uint32_t first_ = 0;  // block of the first page held
};

struct KeyFile : IndexHandle {
  KeyFile() : IndexHandle(IndexKind::key_file) { kept_pages.shape(kKeyBlockBytes, 1); }
  ~KeyFile() override;  // closes the file if still open

  KeyAnchor anchor;
  int32_t found_record = 0;         // the record current_key belongs to
  std::vector<KeyField> key_fields;
  KeyBuffer current_key = {};
  std::unique_ptr<KeyPage> root_node;  // null while no page is in memory
  KeyPage* current_node = nullptr;
  // A page or the chain failed its checks: nothing more is searched or changed.
  bool damaged = false;
  // Filled by append_built_entry calls from outside: the rightmost page of each
  // level is still open, and the last key given; any other operation first
  // finishes the tree (finish_client_build).
  bool client_build = false;
  KeyBuffer last_built_key = {};
  // Set while a build writes its pages: page writes gather there.
  PageRun* write_behind = nullptr;
  // Pages as the file holds them, read from while `caught_up`.
  PageCache kept_pages;

  KeyShape shape() const { return anchor.shape(); }
  uint32_t entry_size() const { return anchor.entry_size(); }
  uint32_t keys_per_page() const { return anchor.keys_per_page(); }
  bool unique() const { return anchor.unique(); }
  KeyPageView page(KeyPage& node) const { return KeyPageView(node.image, entry_size()); }
  // Hands out the next block for a new page and writes the anchor.
  // 0, or kKeyFileError (the anchor's write, or the file is full).
  int take_block(uint32_t& block);

  // The index list's walks (key_upkeep.cc).
  std::unique_ptr<IndexState> keep_state() override;
  void mark_damaged() override { damaged = true; }
  std::string working_part() const override { return "key file " + file_name; }
  void refresh_current_key(const vellumData& table) override;
  int check_unique(const vellumData& table) override;
  int insert_record(const vellumData& table) override;
  int prepare_rewrite(const vellumData& table) override;
  int apply_rewrite(const vellumData& table) override;
  void reposition(const vellumData& table, bool all) override;
  void resync(const vellumData& table, bool moved_here) override;
  void rewind() override;
  void to_end() override;
  int reload(const vellumData& table) override;
  int rebuild(vellumData& table, RecordSource& records) override;
  int close() override;
};

// The key files of the table's index list.
KeyFile* as_key_file(IndexHandle& handle);
// The key file of the table's index list with that serial; null when none.
KeyFile* find_key_file(vellumData& table, uint32_t serial);

// Opens an existing key file and appends it to the table's index list; the
// anchor and the leftmost path are checked as they are read. 0; kKeyFileError
// (the file can't be opened, its anchor read, or it is malformed) or
// kKeyFieldMissing, each after its message, with nothing left in the list.
int open_key_file(vellumData& table, const char* path, KeyFile** opened = nullptr);

// Reads the anchor and the leftmost path again, where another writer may have
// changed them; the key file then stands before its first entry. 0, or
// kKeyFileError after a message (the anchor is unusable or names another
// expression, or a page is): the key file is then damaged.
int reload_key_file(KeyFile& key_file);

// Closes the file and releases the page chain; the caller takes the entry out
// of the list. 0.
int close_key_file(KeyFile& key_file);

// Resolves the anchor's expression into key fields: pieces lose trailing
// blanks and name fields without regard to case. False after the message
// "Unknown field specified in key file open\n" when a piece names no field.
bool resolve_key_fields(KeyFile& key_file, vellumData& table);

// Builds the key of the record in `record` (the table's record buffer), in
// stored form, into `out` (key_length bytes and a NUL).
void build_key(const KeyFile& key_file, const uint8_t* record, uint8_t* out);

// Reads block `block` into the node's image, after checking that the block
// lies in the file and is not on the path above the node; checks the page's
// key count. On failure prints why, marks the file damaged and leaves the
// node holding an empty leaf; false.
bool read_key_page(KeyFile& key_file, KeyPage& node, uint32_t block);

// Writes the node's page (512 bytes) to its block (during a build, into the
// write-behind run). 0, or kKeyFileError after a message.
int write_key_page(KeyFile& key_file, const KeyPage& node);

// Writes the anchor to block 0. 0, or kKeyFileError after
// "Dos write anchor error %3.3d for file %s ".
int write_anchor(KeyFile& key_file);

// The node one level below `node`, made when the chain has none yet.
KeyPage& child_node(KeyPage& node);

}  // namespace quillbox
