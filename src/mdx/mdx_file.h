// An open multiple-index file in memory: its header, its tags and each tag's
// path of pages, with the page and header input and output the tag
// operations share, and the open and close.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/index_handle.h"
#include "core/page_cache.h"
#include "mdx/mdx_format.h"
#include "core/table.h"

namespace quillbox {

// Result codes.

// A tree deeper than this is taken for a damaged file (a loop of child pointers).
inline constexpr int kMaxTreeDepth = 32;

// One level of a tag's position: the page it passes through and the entry in it.
struct PathNode {
  PathNode* parent = nullptr;
  std::unique_ptr<PathNode> child;
  std::vector<uint8_t> page;  // page_size bytes and kPageSlack behind them
  uint32_t entry = 0;         // from 1; 0 before the first entry
  uint32_t block = 0;
};

struct IndexTag {
  TagDescriptor descriptor;
  TagHeader header;
  std::unique_ptr<PathNode> root;  // empty while the tag has no page
  PathNode* leaf = nullptr;        // lowest node of the path: where the position lies
  int32_t current_recno = 0;       // record of the position, kept by the record layer
  std::vector<KeyField> key_fields;
  uint8_t current_key[kMaxKeyLength + 2] = {};

  bool numeric() const { return header.key_type() == 'N'; }
  // Whether this library builds the tag's keys: bytes of the key fields, or
  // for a numeric tag an 8-byte double. dBASE IV writes numeric keys in a
  // 12-byte decimal form and date keys as day numbers; such a tag is read and
  // walked as it stands, but no key of it is built, searched or inserted.
  bool keys_built_here() const {
    return numeric() ? key_length() == 8 : !header.date_keys();
  }
  // Keys as searches compare them: a tag whose keys are not built here
  // compares its stored bytes.
  KeyShape shape() const { return {numeric() && keys_built_here(), key_length()}; }
  uint16_t key_length() const { return header.key_length(); }
  uint16_t item_length() const { return header.item_length(); }
  NodePage page(PathNode& node) const { return NodePage(node.page.data(), item_length()); }
};

struct MultiIndexFile : IndexHandle {
  MultiIndexFile() : IndexHandle(IndexKind::multi_index) {}
  ~MultiIndexFile() override;  // closes the file if still open

  MdxHeader mdx_header;
  std::vector<std::unique_ptr<IndexTag>> tags;  // in file order; the first is first_tag
  IndexTag* controlling_tag = nullptr;
  IndexTag* working_tag = nullptr;
  bool damaged = false;  // a page failed its checks: no further changes are made
  // Pages as the file holds them, read from while `caught_up`.
  PageCache kept_pages;
  // The header as the file holds it (read or last written), while
  // `caught_up` and header_in_file_known: a header write's journal takes
  // the bytes it replaces from here instead of reading them.
  MdxHeader header_in_file;
  bool header_in_file_known = false;

  uint32_t block_size() const { return static_cast<uint32_t>(mdx_header.block_size()); }
  uint32_t page_size() const { return static_cast<uint32_t>(mdx_header.page_size()); }
  // Hands out the next page: its block, and next_free_block moves on.
  uint32_t take_block();
  // A block where a whole page may lie: behind the tag table, inside the file.
  bool page_block_ok(uint32_t block) const;

  // The index list's walks (mdx_upkeep.cc): every tag in tag order.
  bool orders_navigation() const override { return controlling_tag != nullptr; }
  std::string unkept_part() const override;
  std::unique_ptr<IndexState> keep_state() override;
  void mark_damaged() override { damaged = true; }
  std::string describe() const override;
  std::string working_part() const override;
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

 private:
  void reposition_tags(const vellumData& table, const IndexTag* keep);
};

// Most entries a page of the tag holds: max_keys, kept low enough that the
// trailing pointer of a full page still lies inside the page on disk.
uint32_t page_capacity(const MultiIndexFile& mdx, const IndexTag& tag);

// What an open does with a tag whose pages fail their checks: refuse the
// file, or (for a rebuild, which reads only the tag table and tag headers)
// keep the tag without pages and count the file as damaged.
enum class PageDamage { refuse, tolerate };

// Opens an existing file and appends it to the table's index list. 0, or 150
// with its message printed (nothing is left in the list then).
[[nodiscard]] int mdx_open(vellumData& table, const char* path, PageDamage pages = PageDamage::refuse);
// Reads header, descriptors and tag headers, checks them, resolves each tag's
// key fields and loads each tag's leftmost path. 0, 150, 152, 153 or 154.
[[nodiscard]] int read_tags(MultiIndexFile& mdx, const vellumData& table, PageDamage pages = PageDamage::refuse);
// Builds the tag's path from its root down the leftmost pages, standing before
// the first entry. 0, or 154 after a message for a bad page or a loop.
[[nodiscard]] int load_leftmost_path(MultiIndexFile& mdx, IndexTag& tag);
// Releases the tags and closes the file. 0.
int mdx_close(MultiIndexFile& mdx);
// Takes the file out of the table's index list and releases it.
void release_mdx(vellumData& table, MultiIndexFile* mdx);

// Whether the tag header's key length, item length and page capacity make
// pages this library can read.
bool tag_header_usable(const MultiIndexFile& mdx, const IndexTag& tag);
// Splits the tag's expression at '+' (runs count as one, none at the ends give
// no piece); each piece, trailing blanks removed, names a field of the table,
// whose place becomes a key field. 0; 152 after "Unknown field specified in
// key file open\n"; 153 when the fields' widths don't make the key length.
int resolve_key_fields(IndexTag& tag, const vellumData& table);

// A zeroed node with a page buffer of the file's page size.
std::unique_ptr<PathNode> new_path_node(const MultiIndexFile& mdx);
// Reads the page at `block` into the node after checking the block and, once
// read, the page's entry count. On failure prints why, marks the file damaged
// and leaves the node holding an empty leaf; false.
bool read_node(MultiIndexFile& mdx, const IndexTag& tag, PathNode& node, uint32_t block);
// Writes the node's page at its block. 0, or 155 with the failure printed.
[[nodiscard]] int write_node(MultiIndexFile& mdx, const PathNode& node);

// The page's trailing pointer: nonzero in an interior page, 0 in a leaf.
uint32_t node_trailer(const IndexTag& tag, PathNode& node);

// Whether `block` is the page of `node` or of a node above it: a child
// pointer to it would lead back up the path (a damaged file's loop).
bool on_path(const PathNode* node, uint32_t block);

// Write the header image, a tag's header, or a 32-byte descriptor at
// 32 n + 32. 0, or 150 with the failure printed.
[[nodiscard]] int write_mdx_header(MultiIndexFile& mdx);
[[nodiscard]] int write_tag_header(MultiIndexFile& mdx, const IndexTag& tag);
[[nodiscard]] int write_descriptor_slot(MultiIndexFile& mdx, int16_t slot, const uint8_t* descriptor);

// Positions the file and transfers bytes; the system's return code. A short
// write counts as a failure (disk full); bytes a read finds behind the end of
// the file come back as zeros. `replaced`, when given, holds the bytes the
// write replaces as the file holds them (see write_replacing).
[[nodiscard]] uint32_t mdx_write_at(MultiIndexFile& mdx, uint64_t offset, const void* bytes,
                                   uint32_t count, const void* replaced = nullptr);
[[nodiscard]] uint32_t mdx_read_at(MultiIndexFile& mdx, uint64_t offset, void* bytes, uint32_t count);

// The multiple-index files of the table's index list.
MultiIndexFile* as_mdx(IndexHandle& handle);
const MultiIndexFile* as_mdx(const IndexHandle& handle);

}  // namespace quillbox
