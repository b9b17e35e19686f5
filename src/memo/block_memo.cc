#include "memo/block_memo.h"

#include <algorithm>

#include "core/change_lock.h"
#include "memo/free_chain.h"
#include "memo/memo_file.h"
#include "platform/coding.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

// Header bytes the open reads: the link at 0, the block size at 20-21.
constexpr uint32_t kHeaderLink = 0;
constexpr uint32_t kHeaderBlockSize = 20;
constexpr uint32_t kHeaderBytesRead = 22;


int64_t write_failed(int code, uint32_t rc) {
  print_message("error while writing to memo file %2.2d\n", static_cast<int>(rc));
  return code;
}

uint32_t blocks_covering(uint64_t bytes, uint32_t bs) {
  return static_cast<uint32_t>((bytes + bs - 1) / bs);
}

// Places `text` in the first free run that holds it, or at the end of the
// file. The blocks leave the chain before the text is written into them: a
// writer cut short leaves blocks no chain or record names, never a text in a
// run the chain still hands out.
int64_t place_text(const vellumData& table, FileHandle handle, const std::string& text) {
  uint32_t bs = table.memo_block_size;
  if (handle == 0 || !usable_block_size(bs)) return write_failed(kChainReadFailed, kInvalidHandle);
  if (text.size() > UINT32_MAX - kTextHeaderSize) return write_failed(kTextWriteFailed, kInvalidParameter);
  // At the end a text takes one block to spare at least; a free run need only
  // hold the blocks the text covers.
  uint32_t stored_length = static_cast<uint32_t>(text.size()) + kTextHeaderSize;
  uint32_t need = stored_length / bs + 1;
  int64_t size = memo_size_of(handle);
  if (size < 0) return kChainReadFailed;
  if (static_cast<uint64_t>(size) / bs + need >= UINT32_MAX) {
    return write_failed(kFileSizeFailed, kDiskFull);  // block numbers would wrap
  }
  uint32_t end_block = blocks_covering(static_cast<uint64_t>(size), bs);
  ChainStop stop = walk_free_runs(handle, bs, end_block, blocks_covering(stored_length, bs));
  if (stop.code != 0) return stop.code;

  // What takes the used run's place in the chain: its own link, or the new end.
  uint32_t successor = stop.link;
  if (stop.at_end) {
    successor = stop.block + need;
    if (uint32_t rc = resize_file(handle, uint64_t{successor} * bs); rc != 0) {
      return write_failed(kFileSizeFailed, rc);
    }
  }
  uint8_t link[4];
  put_u32(link, successor);
  if (uint32_t rc = write_at(handle, int64_t{stop.previous} * bs, link, sizeof link); rc != 0) {
    return write_failed(kLinkWriteFailed, rc);
  }

  uint8_t text_header[kTextHeaderSize];
  put_u32(text_header, kTextSignature);
  put_u32(text_header + 4, stored_length);
  int64_t offset = int64_t{stop.block} * bs;
  if (uint32_t rc = write_at(handle, offset, text_header, sizeof text_header); rc != 0) {
    return write_failed(kTextHeaderWriteFailed, rc);
  }
  if (uint32_t rc = write_at(handle, offset + kTextHeaderSize, text.data(),
                                  static_cast<uint32_t>(text.size()));
      rc != 0) {
    return write_failed(kTextWriteFailed, rc);
  }
  return stop.block;
}

}  // namespace

int reread_block_memo_next_block(vellumData& table) {
  uint8_t link[4];
  uint32_t got = 0;
  if (read_memo_at(table.memo_handle, 0, link, sizeof link, &got) != 0 || got != sizeof link) {
    return kMemoFileFailed;
  }
  table.memo_next_block = get_u32(link);
  return 0;
}

int open_block_memo_file(vellumData& table, const char* table_file_name) {
  if (int rc = open_memo_beside_table(table, table_file_name); rc != 0) return rc;
  uint8_t header[kHeaderBytesRead] = {};
  uint32_t got = 0;
  read_memo_at(table.memo_handle, 0, header, sizeof header, &got);
  table.memo_next_block = get_u32(header + kHeaderLink);
  table.memo_block_size = got == sizeof header ? get_u16(header + kHeaderBlockSize) : 0;
  if (!usable_block_size(table.memo_block_size)) {
    print_message("Memo file %s has block size %u, not a multiple of 512; memo texts are not available ",
                  table.memo_name.c_str(), unsigned{table.memo_block_size});
    DosClose(table.memo_handle);
    table.memo_handle = 0;
    table.memo_block_size = 0;
    return kMemoFileFailed;
  }
  return 0;
}

int64_t read_block_memo(vellumData& table, FieldDesc& field) {
  std::string& text = field.memo_text;
  forget_memo_text(field);
  int64_t block = memo_block_in_record(table, field);
  if (block == 0) return 0;

  uint32_t bs = table.memo_block_size;
  int64_t file_size = memo_size_of(table.memo_handle);
  if (file_size < 0) return forget_memo_text(field);
  uint8_t text_header[kTextHeaderSize] = {};
  uint32_t got = 0;
  if (uint32_t rc = read_memo_at(table.memo_handle, block * bs, text_header, sizeof text_header, &got);
      rc != 0) {
    return memo_read_error(field, rc);
  }
  if (got < sizeof text_header || get_u32(text_header) != kTextSignature) {
    print_message("Unexpected encounter in read text file");
    return forget_memo_text(field);
  }
  // The stored length counts the 8 header bytes; below 8 there is no text.
  uint32_t stored_length = get_u32(text_header + 4);
  uint32_t length = stored_length < kTextHeaderSize ? 0 : stored_length - kTextHeaderSize;
  if (block * bs + kTextHeaderSize + length > file_size) {
    return memo_read_error(field, 0);  // the read would come short
  }

  uint32_t blocks = block_memo_blocks_for(length, bs);
  if (blocks > field.memo_alloc_blocks && !reserve_memo_buffer(field, blocks, bs)) {
    print_message("Can't allocate memo space");
    return forget_memo_text(field);
  }
  text.resize(length);
  uint32_t rc = DosRead(table.memo_handle, text.data(), length, &got);
  if (rc != 0 || got < length) return memo_read_error(field, rc);
  field.memo_used_blocks = static_cast<uint16_t>(blocks);
  return length;
}

int64_t store_block_memo(vellumData& table, const FieldDesc& field) {
  return place_text(table, table.memo_handle, field.memo_text);
}

// The freed run goes to the head of the chain: its link takes the header's,
// then the header's takes the run. A writer cut short between the two leaves
// blocks nothing names. The run counts the blocks the old text covers, never
// more: another tool may have packed the next text right behind it. A block
// that holds no text (a record pointing at a run freed already, or at
// garbage) is left alone.
int free_block_memo_text(vellumData& table, int64_t block) {
  FileHandle handle = table.memo_handle;
  uint32_t bs = table.memo_block_size;
  int64_t size = memo_size_of(handle);
  if (handle == 0 || !usable_block_size(bs) || size < 0) return kChainReadFailed;
  uint32_t end_block = blocks_covering(static_cast<uint64_t>(size), bs);
  if (block <= 0 || block >= end_block) return 0;
  uint8_t text_header[kTextHeaderSize] = {};
  uint8_t first[4] = {};
  uint32_t got = 0, got_link = 0;
  if (uint32_t rc = read_memo_at(handle, block * bs, text_header, sizeof text_header, &got); rc != 0) {
    return static_cast<int>(write_failed(kFreeLengthReadFailed, rc));
  }
  if (got < sizeof text_header || get_u32(text_header) != kTextSignature) return 0;
  if (uint32_t rc = read_memo_at(handle, kHeaderLink, first, sizeof first, &got_link); rc != 0 || got_link != sizeof first) {
    return static_cast<int>(write_failed(kChainReadFailed, rc));
  }
  uint32_t blocks = std::max(1u, blocks_covering(get_u32(text_header + 4), bs));
  uint8_t run[8];
  std::copy(first, first + 4, run);
  put_u32(run + 4, std::min(blocks, end_block - static_cast<uint32_t>(block)));
  if (uint32_t rc = write_at(handle, block * bs, run, sizeof run); rc != 0) {
    return static_cast<int>(write_failed(kFreeRunWriteFailed, rc));
  }
  uint8_t link[4];
  put_u32(link, static_cast<uint32_t>(block));
  if (uint32_t rc = write_at(handle, kHeaderLink, link, sizeof link); rc != 0) {
    return static_cast<int>(write_failed(kFreeChainWriteFailed, rc));
  }
  return 0;
}

int64_t block_memo_file_size(const vellumData& table) { return memo_size_of(table.memo_handle); }

// Only a memo file of this layout has a free-run chain to walk; a FoxPro
// .fpt of the same block size must never be taken for one.
int64_t append_block_memo(vellumData& table, const FieldDesc& field, FileHandle memo_handle) {
  if (table.memo_layout != kMemoLayoutBlocks) return write_failed(kChainReadFailed, kInvalidHandle);
  return place_text(table, memo_handle, field.memo_text);
}

uint32_t extend_block_memo_file(vellumData& table, uint32_t first_block, uint32_t count) {
  uint32_t bs = table.memo_block_size;
  if (table.memo_handle == 0 || table.memo_layout != kMemoLayoutBlocks || !usable_block_size(bs)) {
    return kInvalidHandle;
  }
  ChangeTurn turn(table);
  if (turn.status() != 0) return static_cast<uint32_t>(turn.status());
  if (table.memo_watch.changed(table.memo_handle)) {
    if (reread_block_memo_next_block(table) != 0) return kGeneralFailure;
  }
  int64_t size = memo_size_of(table.memo_handle);
  if (size < 0) return kGeneralFailure;
  uint64_t end_block = blocks_covering(static_cast<uint64_t>(size), bs);
  uint64_t new_end = uint64_t{first_block} + count;
  // Growing only: a shorter file would cut texts off.
  if (new_end < end_block || new_end >= UINT32_MAX) {
    print_message("Unable to change memo file size. ");
    return kInvalidParameter;
  }
  // The chain's last link points at the old end; it moves to the new one, so
  // free runs stay chained.
  ChainStop last = walk_free_runs(table.memo_handle, bs, static_cast<uint32_t>(end_block), 0);
  if (last.code != 0) return kGeneralFailure;
  if (uint32_t rc = resize_file(table.memo_handle, new_end * bs); rc != 0) {
    print_message("Unable to change memo file size. ");
    return rc;
  }
  table.memo_next_block += count;
  uint8_t link[4];
  put_u32(link, static_cast<uint32_t>(new_end));
  return write_at(table.memo_handle, int64_t{last.previous} * bs, link, sizeof link);
}

}  // namespace quillbox
