/*
 * Locates, opens and reads the big-endian memo file beside a FoxPro table. Opening derives the
 * file's name from the table's and leaves the handle, block size and next free block in the table.
 * Reading relies on that state: it turns the record's block number into an offset, checks the
 * block's header against the file size, then fills the field's text and its block counts.
 */
#include "memo/fpt_memo.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>

#include "memo/memo_file.h"
#include "platform/coding.h"
#include "platform/companion_names.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

constexpr uint32_t kHeaderNextBlock = 0;
constexpr uint32_t kHeaderBlockSize = 6;

// The name with its extension (from the last dot of the file's own name)
// replaced by `extension`.
std::string with_extension(const std::string& name, const char* extension) {
  // A dot in a directory name is no extension: "data.old/people" becomes "data.old/people.fpt".
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.find_last_of('.');
  bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? name.substr(0, dot) : name) + "." + extension;
}

}  // namespace

std::string fpt_file_name(const std::string& table_file_name) {
  // Digits at the end are skipped, so "SALES.DB4" takes its case from the B and gives "SALES.FPT";
  // a name without letters gets lower case.
  auto last_letter = std::find_if(table_file_name.rbegin(), table_file_name.rend(),
                                  [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  bool upper = last_letter != table_file_name.rend() && std::isupper(static_cast<unsigned char>(*last_letter));
  return with_extension(table_file_name, upper ? "FPT" : "fpt");
}

int open_fpt_memo_file(vellumData& table, const char* table_file_name) {
  std::string name;
  try {
    name = find_companion(table_file_name, fpt_file_name);
  } catch (const std::bad_alloc&) {
    return kMemoNameNoMemory;
  }
  if (int rc = open_memo_named(table, name, table_file_name); rc != 0) return rc;

  uint8_t header[kFptHeaderSize] = {};
  uint32_t got = 0;
  read_memo_at(table.memo_handle, 0, header, sizeof header, &got);
  table.memo_next_block = get_u32_big_endian(header + kHeaderNextBlock);
  // A header that comes short counts as block size 0, so it is refused below like a stored 0.
  table.memo_block_size = got == sizeof header ? get_u16_big_endian(header + kHeaderBlockSize) : 0;
  if (table.memo_block_size == 0) {
    print_message("Memo file %s has block size 0; memo texts are not available ", table.memo_name.c_str());
    DosClose(table.memo_handle);
    table.memo_handle = 0;
    return kMemoFileFailed;
  }
  return 0;
}

int64_t read_fpt_memo(vellumData& table, FieldDesc& field) {
  // Comes before the early returns, so that none of them leaves an earlier record's text in the
  // field.
  forget_memo_text(field);
  int64_t block = memo_block_named(table, field);
  if (block <= 0) return 0;

  uint32_t bs = table.memo_block_size;
  int64_t file_size = memo_size_of(table.memo_handle);
  if (file_size < 0 || bs == 0) return 0;
  int64_t offset = block * bs;
  uint8_t block_header[kFptBlockHeaderSize] = {};
  uint32_t got = 0;
  if (uint32_t rc = read_memo_at(table.memo_handle, offset, block_header, sizeof block_header, &got);
      rc != 0 || got < sizeof block_header) {
    return memo_read_error(field, rc);
  }
  uint32_t type = get_u32_big_endian(block_header);
  uint32_t length = get_u32_big_endian(block_header + 4);
  // A length that runs past the end of the file is damage, never a reason to
  // take that much memory.
  if (offset + kFptBlockHeaderSize + int64_t{length} > file_size) return memo_read_error(field, 0);

  try {
    field.memo_text.resize(length);
  } catch (const std::bad_alloc&) {
    print_message("Can't allocate memo space");
    return forget_memo_text(field);
  } catch (const std::length_error&) {
    print_message("Can't allocate memo space");
    return forget_memo_text(field);
  }
  // Names no offset: it goes on behind the block header just read, so nothing may move the file
  // position in between.
  uint32_t rc = DosRead(table.memo_handle, field.memo_text.data(), length, &got);
  if (rc != 0 || got < length) return memo_read_error(field, rc);

  // Rounds up with the header counted: 100 bytes in blocks of 64 give (8 + 100 + 63) / 64 = 2. The
  // cap keeps the 16-bit count from wrapping.
  uint64_t blocks = (uint64_t{kFptBlockHeaderSize} + length + bs - 1) / bs;
  field.memo_used_blocks = static_cast<uint16_t>(std::min<uint64_t>(blocks, UINT16_MAX));
  uint64_t capacity_blocks = field.memo_text.capacity() / bs;
  // The old count is the lower bound, so it never shrinks here.
  field.memo_alloc_blocks = static_cast<uint16_t>(
      std::clamp<uint64_t>(capacity_blocks, field.memo_alloc_blocks, UINT16_MAX));
  field.memo_binary = type != kFptTextBlock;
  return length;
}

}  // namespace quillbox
