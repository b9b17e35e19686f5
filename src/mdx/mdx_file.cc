/*
 * Reads, checks and writes the parts of a multiple-index file: its header, the tag descriptors,
 * the tag headers and the tree pages. An open runs from mdx_open through read_tags, which
 * validates the file header first, since the later offsets and page sizes come from it, and then
 * loads each tag down to its leftmost leaf. Tree pages pass through the kept_pages cache, while
 * the other parts go through mdx_read_at and mdx_write_at. Writing through mdx_write_at drops the
 * cached blocks it touches, so cache and file stay in step. A page that fails its checks sets
 * `damaged` on the whole file.
 */
#include "mdx/mdx_file.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "mdx/tag_key.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {

MultiIndexFile::~MultiIndexFile() {
  if (file_handle != 0) DosClose(file_handle);
}

// Only the header image in memory moves on; the new value reaches the file with the next
// write_mdx_header. With 2 blocks to a page and next_free_block at 4, this returns 4 and leaves 6.
uint32_t MultiIndexFile::take_block() {
  uint32_t block = mdx_header.next_free_block();
  mdx_header.set_next_free_block(block + block_size());
  return block;
}

bool MultiIndexFile::page_block_ok(uint32_t block) const {
  // The sum is taken in 64 bits so that a block number near 2^32 can't wrap and pass. With 2-block
  // pages and next_free_block at 10, block 8 passes and block 9 fails, as its page would end at
  // 11.
  return block >= kFirstPageBlock && uint64_t{block} + block_size() <= mdx_header.next_free_block();
}

uint32_t page_capacity(const MultiIndexFile& mdx, const IndexTag& tag) {
  // The 12 bytes are the 8 in front of the first item and the 4 of the trailing pointer. For a
  // 1024-byte page and 8-byte items this gives 1012 / 8 = 126, although tag_header_usable accepts
  // a max_keys of 127.
  uint32_t fits_with_trailer = (mdx.page_size() - 12) / tag.item_length();
  return std::min<uint32_t>(tag.header.max_keys(), fits_with_trailer);
}

MultiIndexFile* as_mdx(IndexHandle& handle) {
  return handle.kind == IndexKind::multi_index ? static_cast<MultiIndexFile*>(&handle) : nullptr;
}

const MultiIndexFile* as_mdx(const IndexHandle& handle) {
  return handle.kind == IndexKind::multi_index ? static_cast<const MultiIndexFile*>(&handle) : nullptr;
}

uint32_t mdx_write_at(MultiIndexFile& mdx, uint64_t offset, const void* bytes, uint32_t count,
                      const void* replaced) {
  // The range is widened to whole blocks: 32 bytes at offset 500 touch blocks 0 and 1, and the
  // call passes 0 and 2. Dropping comes before the write, so even a failed write leaves no
  // outdated page in the cache.
  mdx.kept_pages.drop(offset / kMdxBlockBytes, (offset + count + kMdxBlockBytes - 1) / kMdxBlockBytes);
  // After a failed write the header's bytes in the file are uncertain, so the known copy is given
  // up first; write_mdx_header restores it on success.
  if (offset < uint64_t{kMdxHeaderSize}) mdx.header_in_file_known = false;
  return write_replacing(mdx.file_handle, static_cast<int64_t>(offset), bytes, replaced, count);
}

uint32_t mdx_read_at(MultiIndexFile& mdx, uint64_t offset, void* bytes, uint32_t count) {
  uint64_t position = 0;
  uint32_t rc = DosSetFilePtr(mdx.file_handle, static_cast<int64_t>(offset), SeekOrigin::begin,
                              &position);
  if (rc != 0) return rc;
  uint32_t got = 0;
  rc = DosRead(mdx.file_handle, bytes, count, &got);
  if (rc == 0 && got != count) {
    // Bytes behind the end of the file read as zeros.
    std::memset(static_cast<uint8_t*>(bytes) + got, 0, count - got);
  }
  return rc;
}

std::unique_ptr<PathNode> new_path_node(const MultiIndexFile& mdx) {
  auto node = std::make_unique<PathNode>();
  // The slack gives room for the trailing pointer of a full page, which can lie behind the page's
  // own bytes.
  node->page.assign(mdx.page_size() + kPageSlack, 0);
  return node;
}

uint32_t node_trailer(const IndexTag& tag, PathNode& node) { return tag.page(node).trailer(); }

bool on_path(const PathNode* node, uint32_t block) {
  for (; node; node = node->parent) {
    if (node->block == block) return true;
  }
  return false;
}

bool read_node(MultiIndexFile& mdx, const IndexTag& tag, PathNode& node, uint32_t block) {
  node.block = block;
  std::fill(node.page.begin(), node.page.end(), 0);
  // The block is checked first, so a number outside the file is never read. The lambda is the
  // cache's way to fetch the page from the file, and `caught_up` tells it whether its kept pages
  // still match the file.
  bool ok = mdx.page_block_ok(block) && mdx.kept_pages.read(block, node.page.data(), mdx.caught_up, [&] {
              return mdx_read_at(mdx, uint64_t{block} * kMdxBlockBytes, node.page.data(), mdx.page_size());
            }) == 0;
  // A full page of short items may carry its trailing pointer behind the
  // page; in the buffer those bytes are zero, which reads as a leaf.
  ok = ok && tag.page(node).count() <= tag.header.max_keys();
  // Interior pages are favoured in the cache, since every descent to a leaf passes through them.
  if (ok && tag.page(node).interior()) mdx.kept_pages.favour(block);
  if (!ok) {
    // Only the first bad page prints a message; once the file is marked damaged, later ones fail
    // silently.
    if (!mdx.damaged) {
      print_message("Invalid index page at block %u in mdx file %s ", block, mdx.file_name.c_str());
    }
    mdx.damaged = true;
    // An all-zero page has no entries and no trailing pointer, so a caller that goes on sees an
    // empty leaf instead of unchecked bytes.
    std::fill(node.page.begin(), node.page.end(), 0);
  }
  return ok;
}

int write_node(MultiIndexFile& mdx, const PathNode& node) {
  // Pages are written through the cache and not by mdx_write_at, which would drop the page from
  // it.
  uint32_t rc = mdx.kept_pages.write(mdx.file_handle, node.block, node.page.data(), 1, mdx.caught_up);
  if (rc != 0) {
    print_message("Dos write index page error %3.3d for file %s ", static_cast<int>(rc),
                  mdx.file_name.c_str());
    return kMdxPageWriteFailed;
  }
  return 0;
}

int write_mdx_header(MultiIndexFile& mdx) {
  // Taken before the write, because mdx_write_at clears header_in_file_known. Without a known
  // copy, null is passed for the replaced bytes.
  const bool known = mdx.caught_up && mdx.header_in_file_known;
  uint32_t rc = mdx_write_at(mdx, 0, mdx.mdx_header.bytes, kMdxHeaderSize, known ? mdx.header_in_file.bytes : nullptr);
  if (rc == 0) {
    // The copy follows the image only after a successful write, so it never claims bytes the file
    // may not hold.
    mdx.header_in_file = mdx.mdx_header;
    mdx.header_in_file_known = true;
  } else {
    print_message("Dos write index anchor error %3.3d for file %s ", static_cast<int>(rc),
                  mdx.file_name.c_str());
    return kMdxFileError;
  }
  return 0;
}

int write_tag_header(MultiIndexFile& mdx, const IndexTag& tag) {
  // Header blocks count in units of 512 bytes, so block 4 lies at byte 2048. The product is formed
  // in 64 bits to keep high block numbers from overflowing.
  uint64_t offset = uint64_t{tag.descriptor.header_block()} * kMdxBlockBytes;
  if (uint32_t rc = mdx_write_at(mdx, offset, tag.header.bytes, kTagHeaderSize); rc != 0) {
    print_message("Dos write indexheader error %3.3d for file %s ", static_cast<int>(rc),
                  mdx.file_name.c_str());
    return kMdxFileError;
  }
  return 0;
}

int write_descriptor_slot(MultiIndexFile& mdx, int16_t slot, const uint8_t* descriptor) {
  int64_t offset = int64_t{slot} * kTagDescriptorSize + kTagDescriptorSize;
  // A negative offset is turned into an error code here, since the cast to unsigned would make it
  // a huge position.
  uint32_t rc = offset < 0 ? uint32_t{kNegativeSeek}
                           : mdx_write_at(mdx, static_cast<uint64_t>(offset), descriptor,
                                          kTagDescriptorSize);
  if (rc != 0) {
    print_message("Dos write index descriptor error %3.3d for file %s ", static_cast<int>(rc),
                  mdx.file_name.c_str());
    return kMdxFileError;
  }
  return 0;
}

namespace {

bool header_usable(const MdxHeader& h) {
  // The limit of 64 blocks keeps a page at 32768 bytes or less. A tag count of 0 is valid, as a
  // newly created file has no tags.
  return h.block_size() >= 1 && h.block_size() <= 64 &&
         h.page_size() == h.block_size() * static_cast<int>(kMdxBlockBytes) &&
         h.tag_count() >= 0 && h.tag_count() <= kMaxTags &&
         h.next_free_block() >= kFirstPageBlock;
}

// Blocks are handed out from next_free_block on, and every page read must lie
// below it. A sound file has it no further than a page past its end (a new
// file holds only its header and tag table in front of block 4); one far
// beyond would have new pages written there, and block numbers near 2^32
// would wrap back onto the header.
bool next_free_block_in_file(MultiIndexFile& mdx) {
  uint64_t end = 0;
  if (DosSetFilePtr(mdx.file_handle, 0, SeekOrigin::end, &end) != 0) return false;
  // The file's end is rounded up to a whole block: 5000 bytes give block 10, so with 2-block pages
  // next_free_block may be at most 12.
  uint64_t end_block = std::max<uint64_t>((end + kMdxBlockBytes - 1) / kMdxBlockBytes, kFirstPageBlock);
  return mdx.mdx_header.next_free_block() <= end_block + mdx.block_size();
}

}  // namespace

bool tag_header_usable(const MultiIndexFile& mdx, const IndexTag& tag) {
  const TagHeader& h = tag.header;
  uint32_t key = h.key_length(), item = h.item_length(), max_keys = h.max_keys();
  if (key < 1 || key > kMaxKeyLength) return false;
  // Each item carries at least 4 bytes besides its key. This test also rules out an item length of
  // 0 before page_capacity divides by it.
  if (item < key + 4 || item > kMaxItemLength) return false;
  if (max_keys < 3 || 8 + max_keys * item > mdx.page_size()) return false;
  // max_keys alone isn't enough: the capacity that leaves room for the trailing pointer must also
  // reach 3.
  return page_capacity(mdx, tag) >= 3;
}

namespace {

bool root_usable(const MultiIndexFile& mdx, const IndexTag& tag) {
  // Root block 0 stands for a tag without pages and is accepted.
  return tag.header.root_block() == 0 || mdx.page_block_ok(tag.header.root_block());
}

}  // namespace

int resolve_key_fields(IndexTag& tag, const vellumData& table) {
  // The list is rebuilt from nothing, so resolving a tag again doesn't add its fields twice.
  tag.key_fields.clear();
  uint32_t width_sum = 0;
  for (std::string piece : expression_pieces(tag_expression(tag))) {
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    auto field = std::find_if(table.field_table.begin(), table.field_table.end(),
                              [&](const FieldDesc& f) { return strcasecmp(f.name, piece.c_str()) == 0; });
    if (field == table.field_table.end()) {
      print_message("Unknown field specified in key file open\n");
      return kMdxDescriptorError;
    }
    tag.key_fields.push_back({field->data, field->width});
    width_sum += field->width;
  }
  // The key is built from these fields into a buffer of key_length bytes.
  if (!tag.keys_built_here()) return 0;
  // A numeric key is an 8-byte double whatever its field's width, so it needs only a field to
  // exist. Other keys are the fields side by side: widths of 10 and 5 require a key length of 15.
  bool fits = tag.numeric() ? !tag.key_fields.empty() : width_sum == tag.key_length();
  return fits ? 0 : kMdxTagHeaderError;
}

int load_leftmost_path(MultiIndexFile& mdx, IndexTag& tag) {
  PathNode* parent = nullptr;
  uint32_t block = tag.header.root_block();
  for (int depth = 0; block != 0; ++depth) {
    // Both tests come before the page is read, so a child pointer leading back up the path stops
    // at its first repeat and the depth limit bounds everything else.
    if (depth == kMaxTreeDepth || on_path(parent, block)) {
      print_message("Index page loop at block %u in mdx file %s ", block, mdx.file_name.c_str());
      return kMdxSizeError;
    }
    auto node = new_path_node(mdx);
    PathNode* current = node.get();
    node->parent = parent;
    // Each node is owned by the one above it and the top one by the tag, so replacing or resetting
    // tag.root frees the whole path.
    if (parent) parent->child = std::move(node);
    else tag.root = std::move(node);
    // The leaf pointer moves down with each level, so after a failed read it still names a node
    // that the tag owns.
    tag.leaf = current;
    current->entry = 1;
    if (!read_node(mdx, tag, *current, block)) return kMdxSizeError;
    if (node_trailer(tag, *current) == 0) {  // a leaf
      // Interior nodes stand at entry 1, the child the path goes through, while the leaf stands at
      // 0, so the first step forward reaches its first entry.
      current->entry = 0;
      break;
    }
    block = tag.page(*current).pointer(1);
    parent = current;
  }
  return 0;
}

int read_tags(MultiIndexFile& mdx, const vellumData& table, PageDamage pages) {
  if (uint32_t rc = mdx_read_at(mdx, 0, mdx.mdx_header.bytes, kMdxHeaderSize); rc != 0) {
    print_message("Dos read header error %3.3d for mdx file  ", static_cast<int>(rc));
    return kMdxFileError;
  }
  if (!header_usable(mdx.mdx_header) || !next_free_block_in_file(mdx)) {
    print_message("Invalid mdx header in file %s ", mdx.file_name.c_str());
    return kMdxFileError;
  }
  // The image has just been read, so it can serve as the known copy for the next header write.
  mdx.header_in_file = mdx.mdx_header;
  mdx.header_in_file_known = true;
  // The cache must know the page size before load_leftmost_path reads the first page through it.
  mdx.kept_pages.shape(mdx.page_size(), static_cast<uint32_t>(mdx.mdx_header.block_size()));
  for (int i = 0; i < mdx.mdx_header.tag_count(); ++i) {
    // The tag joins the list before it is checked. A failure below leaves it there half loaded,
    // and mdx_open then releases the whole file.
    mdx.tags.push_back(std::make_unique<IndexTag>());
    IndexTag& tag = *mdx.tags.back();
    mdx.working_tag = &tag;
    uint32_t rc = mdx_read_at(mdx, kTagTableOffset + uint32_t(i) * kTagDescriptorSize,
                              tag.descriptor.bytes, kTagDescriptorSize);
    if (rc != 0) {
      print_message("Dos read mdx descriptor error %3.3d for mdx file  ", static_cast<int>(rc));
      return kMdxDescriptorError;
    }
    uint32_t header_block = tag.descriptor.header_block();
    // The tag's header must lie in the part already handed out: behind the tag table and below
    // next_free_block.
    if (header_block < kFirstPageBlock || header_block >= mdx.mdx_header.next_free_block()) {
      print_message("Invalid tag header block %u in mdx file %s ", header_block, mdx.file_name.c_str());
      return kMdxTagHeaderError;
    }
    rc = mdx_read_at(mdx, uint64_t{header_block} * kMdxBlockBytes, tag.header.bytes, kTagHeaderSize);
    if (rc != 0) {
      print_message("Dos read indexheader error %3.3d for mdx file ", static_cast<int>(rc));
      return kMdxTagHeaderError;
    }
    const bool root_ok = root_usable(mdx, tag);
    // A bad tag header is refused in both modes, since even a rebuild depends on it. A bad root
    // block is refused here only when page damage isn't tolerated.
    if (!tag_header_usable(mdx, tag) || (!root_ok && pages == PageDamage::refuse)) {
      print_message("Invalid tag header at block %u in mdx file %s ", header_block,
                    mdx.file_name.c_str());
      return kMdxTagHeaderError;
    }
    if (int code = resolve_key_fields(tag, table); code != 0) {
      // resolve_key_fields prints its own message for an unknown field, so only the width mismatch
      // needs one here.
      if (code == kMdxTagHeaderError) {
        print_message("Key fields do not match the key length in mdx file %s ", mdx.file_name.c_str());
      }
      return code;
    }
    if (int code = root_ok ? load_leftmost_path(mdx, tag) : kMdxTagHeaderError; code != 0) {
      if (pages == PageDamage::refuse) return code;
      // When damage is tolerated, the tag keeps its descriptor, header and key fields but loses
      // its partly loaded path. `leaf` points into that path and must be cleared with it.
      tag.root.reset();
      tag.leaf = nullptr;
      mdx.damaged = true;
    }
  }
  return 0;
}

void release_mdx(vellumData& table, MultiIndexFile* mdx) { remove_index(table, mdx); }

int mdx_open(vellumData& table, const char* path, PageDamage pages) {
  // The entry is in the list before the open, so the handle has an owner from the start and each
  // failure below is undone by one release_mdx.
  table.index_list.push_back(std::make_unique<MultiIndexFile>());
  auto* mdx = static_cast<MultiIndexFile*>(table.index_list.back().get());
  uint32_t rc = DosOpen(path, kExistsOpen, table.open_mode | cache_mode(table) | kNoByteLocks,
                        &mdx->file_handle, &mdx->open_action);
  if (rc != 0) {
    mdx->file_handle = 0;
    print_message("Dos open error %3.3d for file %s ", static_cast<int>(rc), path);
    release_mdx(table, mdx);
    return kMdxFileError;
  }
  mdx->file_name = path;
  // The different codes of read_tags all become kMdxFileError for the caller; its printed message
  // tells the cases apart.
  if (read_tags(*mdx, table, pages) != 0) {
    release_mdx(table, mdx);
    return kMdxFileError;
  }
  return 0;
}

int mdx_close(MultiIndexFile& mdx) {
  mdx.tags.clear();
  // Both pointers refer to tags freed just above, so they are cleared with them.
  mdx.working_tag = mdx.controlling_tag = nullptr;
  if (mdx.file_handle != 0) DosClose(mdx.file_handle);
  // Zeroing the handle keeps the destructor, or a second call, from closing it again.
  mdx.file_handle = 0;
  return 0;
}

}  // namespace quillbox
