/*
 * Finds and opens a table's memo file, reads from it at given offsets, and converts between a
 * start block and the bytes in the record that name it. Opening leaves the handle in memo_handle,
 * where 0 stands for no open memo file, and the readers of the layouts work through that handle.
 * Several functions touch record_buffer at the field's offset without testing its width, so
 * callers check first that the field can hold a block number.
 */
#include "memo/memo_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include <quillbox/engine.h>

#include "platform/coding.h"
#include "platform/companion_names.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {

std::string memo_file_name(const std::string& table_file_name) {
  std::string name = table_file_name;
  // Searched from the back, so blanks behind the name stay: "A.DBF " becomes "A.DBt ". The
  // unsigned cast lets bytes from 0x80 up count as above blank. A name of blanks alone, or an
  // empty one, comes back unchanged.
  auto last = std::find_if(name.rbegin(), name.rend(),
                           [](char c) { return static_cast<unsigned char>(c) > ' '; });
  if (last != name.rend()) *last = 't';
  return name;
}

int open_memo_beside_table(vellumData& table, const char* table_file_name) {
  table.memo_handle = 0;
  size_t name_bytes = std::strlen(table_file_name) + 2;
  std::string name;
  try {
    name = find_companion(table_file_name, memo_file_name);
  } catch (const std::bad_alloc&) {
    print_message("Unable to allocate temp file memory %2.2d", static_cast<int>(name_bytes));
    return kMemoNameNoMemory;
  }
  return open_memo_named(table, name, table_file_name);
}

int open_memo_named(vellumData& table, const std::string& memo_name, const char* table_file_name) {
  // Cleared before anything can fail, so a failed open leaves no old handle behind. The name is
  // set at once and stays set after a failure.
  table.memo_handle = 0;
  table.memo_name = memo_name;
  // A table whose own name already ends in 't' would be its own memo file.
  if (table.memo_name == table_file_name) {
    print_message("Dos open error %3.3d for text file %s ", static_cast<int>(kAccessDenied),
                  table.memo_name.c_str());
    return kMemoFileFailed;
  }
  FileHandle handle = 0;
  uint32_t action = 0;
  uint32_t rc = DosOpen(table.memo_name.c_str(), kExistsOpen,
                        table.open_mode | kWriteThrough | kNoCache, &handle, &action);
  if (rc != 0) {
    print_message("Dos open error %3.3d for text file %s ", static_cast<int>(rc),
                  table.memo_name.c_str());
    return kMemoFileFailed;
  }
  table.memo_handle = handle;
  return 0;
}

// Moves the file position to the end, so a read that follows needs its own seek, as read_memo_at
// does.
int64_t memo_size_of(FileHandle handle) {
  uint64_t end = 0;
  uint32_t rc = DosSetFilePtr(handle, 0, SeekOrigin::end, &end);
  if (rc != 0) {
    print_message("memo file position error %2.2d\n", static_cast<int>(rc));
    return -1;
  }
  return static_cast<int64_t>(end);
}

uint32_t seek_memo(FileHandle handle, int64_t offset) {
  uint64_t position = 0;
  return DosSetFilePtr(handle, offset, SeekOrigin::begin, &position);
}

// A return code of 0 doesn't mean that all bytes came: near the end of the file fewer arrive, so
// callers that need the full count compare got with it.
uint32_t read_memo_at(FileHandle handle, int64_t offset, void* buffer, uint32_t count,
                      uint32_t* got) {
  *got = 0;
  if (uint32_t rc = seek_memo(handle, offset); rc != 0) return rc;
  return DosRead(handle, buffer, count, got);
}

bool reserve_memo_buffer(FieldDesc& field, uint32_t blocks, uint32_t block_size) {
  // memo_alloc_blocks has 16 bits; a larger count would be cut off and understate the buffer.
  if (blocks > UINT16_MAX) return false;
  try {
    field.memo_text.reserve(size_t{blocks} * block_size);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  field.memo_alloc_blocks = static_cast<uint16_t>(blocks);
  return true;
}

// Takes ten bytes whatever the field's width, so the width must be tested first. A sign is
// accepted after the blanks: "        -5" gives -5, which store_512 treats as no place to write.
int64_t memo_block_in_record(const vellumData& table, const FieldDesc& field) {
  const char* p = reinterpret_cast<const char*>(table.record_buffer.data()) + field.data;
  const char* end = p + kBlockDigits;
  while (p < end && *p == ' ') ++p;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  int64_t block = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) block = block * 10 + (*p - '0');
  return negative ? -block : block;
}

bool names_memo_block(const vellumData& table, const FieldDesc& field) {
  if (table.memo_layout == kMemoLayoutFoxPro && field.width == kBinaryBlockWidth) return true;
  return holds_block_digits(field);
}

// The four-byte form is unsigned, so only the digit form can come back negative.
int64_t memo_block_named(const vellumData& table, const FieldDesc& field) {
  if (table.memo_layout == kMemoLayoutFoxPro && field.width == kBinaryBlockWidth) {
    return get_u32(table.record_buffer.data() + field.data);
  }
  return holds_block_digits(field) ? memo_block_in_record(table, field) : 0;
}

void put_memo_block_in_record(vellumData& table, const FieldDesc& field, uint32_t block) {
  char digits[kBlockDigits + 1];
  // The largest 32-bit number, 4294967295, has just ten digits, so nothing is cut off; 42 gives
  // "0000000042". The closing NUL stays in the local array, because copying it would overwrite the
  // byte behind the ten.
  std::snprintf(digits, sizeof digits, "%10.10lu", static_cast<unsigned long>(block));
  std::memcpy(table.record_buffer.data() + field.data, digits, kBlockDigits);
}

void put_no_memo_in_record(vellumData& table, const FieldDesc& field) {
  if (table.memo_layout == kMemoLayout512) {
    std::memset(table.record_buffer.data() + field.data, ' ', kBlockDigits);
  } else {
    put_memo_block_in_record(table, field, 0);
  }
}

// memo_alloc_blocks stays as it is, since clearing the text doesn't give its buffer back. The 0
// lets a reader return this call's result directly as the text's length.
int64_t forget_memo_text(FieldDesc& field) {
  field.memo_text.clear();
  field.memo_used_blocks = 0;
  field.memo_binary = false;
  return 0;
}

int64_t memo_read_error(FieldDesc& field, uint32_t rc) {
  print_message("Unable to read text file rc = %3.3d", static_cast<int>(rc));
  return forget_memo_text(field);
}

}  // namespace quillbox
