#include "memo/memo512.h"

#include <algorithm>
#include <cstring>

#include "memo/memo_file.h"
#include "platform/coding.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

constexpr char kTerminator = 0x1A;  // two of them end a text

// Where the first 1A 1A pair starts in text[from, end), or npos. Starting one
// byte before a new block finds a pair that straddles the block boundary.
size_t find_terminator(const std::string& text, size_t from, size_t end) {
  for (size_t i = from; i + 1 < end; ++i) {
    if (text[i] == kTerminator && text[i + 1] == kTerminator) return i;
  }
  return std::string::npos;
}

}  // namespace

namespace {

// The file's size, when a block number can reach its end; -1 otherwise.
// Without it (or beyond what a block number holds) there is no safe place
// for the next text.
int64_t usable_size(vellumData& table) {
  int64_t size = memo_file_size(table);
  return size < 0 || size / kMemo512BlockSize >= UINT32_MAX - 1 ? -1 : size;
}

}  // namespace

int reread_memo512_next_block(vellumData& table) {
  int64_t size = usable_size(table);
  if (size < 0) return kMemoFileFailed;
  uint8_t next_free[4];
  uint32_t got = 0;
  if (read_memo_at(table.memo_handle, 0, next_free, sizeof next_free, &got) != 0 ||
      got != sizeof next_free) {
    return kMemoFileFailed;
  }
  // The header names the next free block as the last writer left it; a text
  // never goes before the file's end.
  int64_t behind_end = (size + kMemo512BlockSize - 1) / kMemo512BlockSize;
  table.memo_next_block = static_cast<uint32_t>(std::max<int64_t>(get_u32(next_free), behind_end));
  return 0;
}

int open_memo_file(vellumData& table, const char* table_file_name) {
  if (int rc = open_memo_beside_table(table, table_file_name); rc != 0) return rc;
  int64_t size = usable_size(table);
  if (size < 0) {
    DosClose(table.memo_handle);
    table.memo_handle = 0;
    return kMemoFileFailed;
  }
  table.memo_next_block = static_cast<uint32_t>(size / kMemo512BlockSize + 1);
  return 0;
}

int64_t read_memo(vellumData& table, FieldDesc& field) {
  std::string& text = field.memo_text;
  forget_memo_text(field);
  int64_t block = memo_block_in_record(table, field);
  if (block == 0) return 0;
  if (uint32_t rc = seek_memo(table.memo_handle, block * kMemo512BlockSize); rc != 0) {
    return memo_read_error(field, rc);
  }

  // Block after block until the pair turns up; the buffer grows two blocks
  // at a time, and its 16-bit block count bounds how far a text may run.
  size_t filled = 0;
  for (;;) {
    if (field.memo_used_blocks == field.memo_alloc_blocks &&
        !reserve_memo_buffer(field, field.memo_alloc_blocks + 2u, kMemo512BlockSize)) {
      print_message("Can't allocate memo space");
      return forget_memo_text(field);
    }
    ++field.memo_used_blocks;
    text.resize(filled + kMemo512BlockSize);
    uint32_t got = 0;
    uint32_t rc = DosRead(table.memo_handle, text.data() + filled, kMemo512BlockSize, &got);
    if (rc != 0 || got == 0) return memo_read_error(field, rc);
    size_t searched_from = filled == 0 ? 0 : filled - 1;
    filled += got;
    size_t end = find_terminator(text, searched_from, filled);
    if (end != std::string::npos) {
      // A NUL ends the text in memory as well.
      text.resize(std::min(end, text.find('\0')));
      field.memo_changed = 0;
      return static_cast<int64_t>(text.size());
    }
  }
}

int64_t memo_file_size(const vellumData& table) { return memo_size_of(table.memo_handle); }

int write_memo(vellumData& table, FieldDesc& field) {
  int64_t block = memo_block_in_record(table, field);
  if (block <= 0) {
    print_message("passed bad memopointer to write memo");
    return kMemoWriteAtBlockZero;
  }
  // The text, its pair and fill up to the end of its last block go out in one
  // write from the text buffer itself, which holds that many blocks.
  std::string& text = field.memo_text;
  size_t length = text.size();
  size_t bytes = size_t{field.memo_used_blocks} * kMemo512BlockSize;
  if (bytes < length + 2 || text.capacity() < bytes) {
    print_message("error while writing to memo file %2.2d\n", static_cast<int>(kInvalidParameter));
    return kMemoWriteFailed;
  }
  text.append(2, kTerminator);
  text.resize(bytes, '\0');
  uint32_t rc = write_at(table.memo_handle, block * kMemo512BlockSize, text.data(),
                              static_cast<uint32_t>(bytes));
  text.resize(length);
  if (rc != 0) {
    print_message("error while writing to memo file %2.2d\n", static_cast<int>(rc));
    return kMemoWriteFailed;
  }
  return 0;
}

int extend_memo_file(vellumData& table, uint32_t first_block, uint32_t count) {
  uint64_t size = (uint64_t{first_block} + count) * kMemo512BlockSize;
  if (resize_file(table.memo_handle, size) != 0) {
    print_message("Unable to change memo file size. ");
    return kMemoSizeFailed;
  }
  table.memo_next_block += count;
  uint8_t next_free[4];
  put_u32(next_free, table.memo_next_block);
  if (uint32_t rc = write_at(table.memo_handle, 0, next_free, sizeof next_free); rc != 0) {
    print_message("error while writing to memo file %2.2d\n", static_cast<int>(rc));
    return kMemoSizeFailed;
  }
  return 0;
}

}  // namespace quillbox
