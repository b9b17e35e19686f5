#include "memo/memo_phases.h"

#include <algorithm>
#include <cstring>

#include "memo/block_memo.h"
#include "memo/fpt_memo.h"
#include "memo/memo512.h"
#include "memo/memo_file.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

// The size of the blocks a memo buffer is counted in. Without a usable memo
// file a block-header table still counts its texts, in 512-byte blocks.
uint32_t buffer_block_size(const vellumData& table) {
  if (table.memo_layout == kMemoLayoutFoxPro && table.memo_block_size != 0) return table.memo_block_size;
  if (table.memo_layout == kMemoLayout512 || !usable_block_size(table.memo_block_size)) {
    return kMemo512BlockSize;
  }
  return table.memo_block_size;
}

// Memo fields the memo file serves: an open file, and room for a block number.
bool served(const vellumData& table, const FieldDesc& field) {
  return table.memo_handle != 0 && names_memo_block(table, field);
}

// A text longer than its blocks (set straight into `memo_text`, not through
// setfld) is counted again, so it never spills into the blocks behind its own.
void count_512_blocks(FieldDesc& field) {
  uint32_t need = memo512_blocks_for(field.memo_text.size());
  if (need > field.memo_used_blocks) {
    field.memo_used_blocks = static_cast<uint16_t>(std::min<uint32_t>(need, UINT16_MAX));
    field.memo_changed = 1;
  }
}

// Places the text at the end of the file, in blocks never used before.
int store_512_at_end(vellumData& table, FieldDesc& field, uint32_t blocks_taken) {
  put_memo_block_in_record(table, field, table.memo_next_block);
  if (int rc = write_memo(table, field); rc != 0) return rc;
  return extend_memo_file(table, table.memo_next_block, blocks_taken);
}

int store_512(vellumData& table, FieldDesc& field, MemoStore how) {
  if (how == MemoStore::append) return store_512_at_end(table, field, field.memo_used_blocks);
  // A text that grew moves to the end. So does one whose record names no
  // block inside the file (read damaged, or never placed): writing there
  // would land on blocks the file hands out later.
  int64_t block = memo_block_in_record(table, field);
  bool fits_in_place = field.memo_changed == 0 && block > 0 &&
                       block + field.memo_used_blocks <= table.memo_next_block;
  if (fits_in_place) return write_memo(table, field);
  if (int rc = store_512_at_end(table, field, field.memo_alloc_blocks); rc != 0) return rc;
  field.memo_alloc_blocks = field.memo_used_blocks;
  return 0;
}

// A text that can't be placed leaves the record naming what it named before.
// The text it replaces stays until the record names the new one.
int store_blocks(vellumData& table, FieldDesc& field, MemoStore how) {
  int64_t replaced = how == MemoStore::rewrite ? memo_block_in_record(table, field) : 0;
  int64_t block = store_block_memo(table, field);
  if (block < 0) {
    print_message(how == MemoStore::append ? "memo field write failed" : "memo update failed");
    return static_cast<int>(block);
  }
  if (replaced > 0) table.replaced_memo_blocks.push_back(static_cast<uint32_t>(replaced));
  put_memo_block_in_record(table, field, static_cast<uint32_t>(block));
  return 0;
}

// The text is refused; the field keeps its text and counts.
int no_memo_space(vellumData& table) {
  set_error_text(table, "Can't allocate memo space");
  return 1;
}

}  // namespace

int open_table_memo(vellumData& table, const char* table_file_name) {
  int rc = table.memo_layout == kMemoLayout512      ? open_memo_file(table, table_file_name)
           : table.memo_layout == kMemoLayoutBlocks ? open_block_memo_file(table, table_file_name)
                                                    : open_fpt_memo_file(table, table_file_name);
  if (rc != 0) return rc;
  // Each buffer holds its blocks in the file's block size, which may exceed 512.
  uint32_t bs = buffer_block_size(table);
  for (FieldDesc& field : table.field_table) {
    if (field.holds_memo && !reserve_memo_buffer(field, field.memo_alloc_blocks, bs)) {
      field.memo_alloc_blocks = static_cast<uint16_t>(field.memo_text.capacity() / bs);
    }
  }
  return 0;
}

void close_table_memo(vellumData& table) {
  if (table.memo_handle != 0) DosClose(table.memo_handle);
  table.memo_handle = 0;
  table.memo_next_block = 0;
  table.memo_block_size = 0;
}

int free_replaced_memo_texts(vellumData& table) {
  int first_failure = 0;
  for (uint32_t block : table.replaced_memo_blocks) {
    int rc = free_block_memo_text(table, block);
    if (first_failure == 0) first_failure = rc;
  }
  table.replaced_memo_blocks.clear();
  if (first_failure != 0) {
    set_error_text(table, "Freeing a replaced memo text in %s failed (code %d)", table.memo_name.c_str(),
                   first_failure);
  }
  return first_failure;
}

int reread_memo_next_block(vellumData& table) {
  if (table.memo_handle == 0) return 0;
  switch (table.memo_layout) {
    case kMemoLayout512: return reread_memo512_next_block(table);
    case kMemoLayoutBlocks: return reread_block_memo_next_block(table);
    default: return 0;  // FoxPro memo files are only read
  }
}

void load_memo_texts(vellumData& table) {
  for (FieldDesc& field : table.field_table) {
    if (!field.holds_memo) continue;
    if (!served(table, field)) {
      forget_memo_text(field);
    } else if (table.memo_layout == kMemoLayout512) {
      read_memo(table, field);
    } else if (table.memo_layout == kMemoLayoutBlocks) {
      read_block_memo(table, field);
    } else {
      read_fpt_memo(table, field);
    }
  }
}

int set_memo_text(vellumData& table, FieldDesc& field, const char* value) {
  // A FoxPro memo file is never written, so a new text would be lost with the
  // next write: refused here, while the caller can still know.
  if (table.memo_layout == kMemoLayoutFoxPro) {
    set_error_text(table, "%s", kFoxProMemoReadOnlyText);
    return 1;
  }
  size_t length = std::strlen(value);
  if (table.memo_layout == kMemoLayout512) {
    uint32_t need = memo512_blocks_for(length);
    if (need > UINT16_MAX) return no_memo_space(table);
    bool grows = need > field.memo_used_blocks;
    if (need > field.memo_alloc_blocks) {
      // The buffer grows with room to spare, so a text growing a little at a
      // time doesn't take a new one each time.
      if (!reserve_memo_buffer(field, field.memo_alloc_blocks + need + 2u, kMemo512BlockSize)) {
        return no_memo_space(table);
      }
      grows = true;
    }
    field.memo_changed = grows ? 1 : 0;
    field.memo_used_blocks = static_cast<uint16_t>(need);
  } else {
    uint32_t bs = buffer_block_size(table);
    uint32_t need = block_memo_blocks_for(length, bs);
    if (need > UINT16_MAX) return no_memo_space(table);
    if (need > field.memo_alloc_blocks && !reserve_memo_buffer(field, need, bs)) return no_memo_space(table);
    field.memo_changed = 0;
    field.memo_used_blocks = static_cast<uint16_t>(need);
  }
  field.memo_text.assign(value, length);
  return 0;
}

int store_memo_texts(vellumData& table, MemoStore how) {
  table.replaced_memo_blocks.clear();
  // FoxPro memo files are only read: their records keep naming the memos they had.
  if (table.memo_layout == kMemoLayoutFoxPro) return 0;
  for (FieldDesc& field : table.field_table) {
    if (field.type != 'M') continue;
    if (!served(table, field)) {
      // Without its memo file a new record names no text; an existing one
      // keeps naming the text it had.
      if (how == MemoStore::append && holds_block_digits(field)) put_no_memo_in_record(table, field);
      continue;
    }
    if (field.memo_text.empty()) {
      put_no_memo_in_record(table, field);
      continue;
    }
    int rc = 0;
    if (table.memo_layout == kMemoLayout512) {
      count_512_blocks(field);
      if (field.memo_alloc_blocks < field.memo_used_blocks &&
          !reserve_memo_buffer(field, field.memo_used_blocks, kMemo512BlockSize)) {
        rc = kMemoWriteFailed;
      }
      if (rc == 0) rc = store_512(table, field, how);
    } else {
      rc = store_blocks(table, field, how);
    }
    if (rc != 0) {
      set_error_text(table, "Writing the memo text of field %s to %s failed (code %d)", field.name,
                     table.memo_name.c_str(), rc);
      return rc;
    }
    if (how == MemoStore::rewrite) field.memo_changed = 0;
  }
  return 0;
}

}  // namespace quillbox
