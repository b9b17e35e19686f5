/*
 * Creates an empty multiple-index file and leaves it open in the table's index list. mdx_create
 * first takes a change turn, then appends a list entry, opens the file into it, fills the header
 * image in memory and writes that image followed by one zero block. The page cache takes its shape
 * from the image, so the header has to be filled before it. A failure after the entry was appended
 * releases it again, so the list keeps only a file whose writes succeeded.
 */
#include "mdx/mdx_create.h"

#include <cctype>
#include <memory>
#include <string>

#include "core/change_lock.h"
#include "mdx/mdx_file.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {

namespace {

void put_date(uint8_t* at, const LocalDate& date) {
  // The year is kept in one byte as the distance from 1900, so 2024 is stored as 124.
  at[0] = static_cast<uint8_t>(date.year - 1900);
  at[1] = static_cast<uint8_t>(date.month);
  at[2] = static_cast<uint8_t>(date.day);
}

// The table file's name without folder and extension, upper case.
std::string data_name(const std::string& table_path) {
  size_t start = table_path.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  // A dot counts only when it comes after the last separator. In "/data.v2/items" the name starts
  // at 9 and the last dot is at 5, so the whole of "items" is kept.
  size_t dot = table_path.find_last_of('.');
  size_t end = dot == std::string::npos || dot < start ? table_path.size() : dot;
  std::string name = table_path.substr(start, end - start);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Cutting the name here keeps the copy in fill_new_header inside the header's name field.
  return name.substr(0, mdxh::data_name_size);
}

void fill_new_header(MdxHeader& header, const std::string& table_path) {
  uint8_t* h = header.bytes;
  LocalDate today = file_services().local_date();
  h[mdxh::version] = 2;
  put_date(h + mdxh::created, today);
  put_date(h + mdxh::updated, today);
  std::string name = data_name(table_path);
  std::copy(name.begin(), name.end(), h + mdxh::data_name);
  // The two sizes must agree, because header_usable refuses a file whose page size isn't the block
  // count times 512: 2 * 512 = 1024.
  put_u16(h + mdxh::block_size, 2);
  put_u16(h + mdxh::page_size, 1024);
  h[mdxh::production] = 1;
  h[mdxh::tag_capacity] = 48;
  h[mdxh::descriptor_length] = kTagDescriptorSize;
  h[mdxh::marker] = 0x1B;
  header.set_tag_count(0);
  // With no page handed out yet, the first take_block returns kFirstPageBlock.
  header.set_next_free_block(kFirstPageBlock);
  put_u32(h + mdxh::constant_25, 25);
  put_u32(h + mdxh::constant_1, 1);
}

}  // namespace

int mdx_create(vellumData& table, const char* path) {
  // Replacing a file (exists_action 2) must not cut into another writer's change.
  ChangeTurn turn(table);
  if (turn.status() != 0) return turn.status();
  table.index_list.push_back(std::make_unique<MultiIndexFile>());
  auto* mdx = static_cast<MultiIndexFile*>(table.index_list.back().get());
  uint32_t open_rc = DosOpen(path, (exists_action & 0xF) | kCreateIfNew,
                             kAccessReadWrite | kDenyWrite | cache_mode(table) | kNoByteLocks,
                             &mdx->file_handle, &mdx->open_action);
  if (open_rc != 0) {
    // A handle of 0 means nothing is open, so the destructor run by the release doesn't call
    // DosClose.
    mdx->file_handle = 0;
    print_message("Dos open error %3.3d for file %s ", static_cast<int>(open_rc), path);
    release_mdx(table, mdx);
    return kMdxCreateFailed;
  }
  mdx->file_name = path;
  fill_new_header(mdx->mdx_header, table.table_path);
  mdx->kept_pages.shape(mdx->page_size(), static_cast<uint32_t>(mdx->mdx_header.block_size()));
  int rc = write_mdx_header(*mdx);
  if (rc == 0) {
    const uint8_t zeros[kMdxBlockBytes] = {};
    rc = static_cast<int>(mdx_write_at(*mdx, kMdxHeaderSize, zeros, sizeof zeros));
  }
  if (rc != 0) {
    // A file this call made goes again; one it opened or replaced stays as it is now.
    bool created = mdx->open_action == kActionCreated;
    // The release destroys *mdx and closes its handle, so open_action is read before it and the
    // file is closed by the time DosDelete runs.
    release_mdx(table, mdx);
    if (created && DosDelete(path) != 0) print_message("Unable to delete the unfinished mdx file %s ", path);
    return rc;
  }
  // What is in memory is the file as it stands.
  mdx->watch.look(mdx->file_handle);
  return 0;
}

}  // namespace quillbox
