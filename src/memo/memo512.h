// The dBASE III memo file (tables of version 0x83): 512-byte blocks, each
// text starting on a block boundary and ended by the pair 1A 1A.
//
// Block 0, the header:
//   offset size  meaning
//    0      4    next free block: where the next text placed at the end starts.
//                Written after every placement at the end; never read (the
//                open derives it from the file size).
//    4    508    left as the file has it (other tools keep the table's name,
//                a version byte or the block size here)
//
// Block n (n >= 1), at offset n * 512: a text runs from the block's first byte
// on through as many blocks as it needs, followed at once by 1A 1A. The bytes
// behind the pair up to the end of its last block carry no meaning.
//
// There is no free list: a text that outgrows its blocks is written anew at
// the end of the file, and its old blocks stay behind, unreferenced.
#pragma once

#include <cstdint>

#include "core/table.h"

namespace quillbox {

inline constexpr uint32_t kMemo512BlockSize = 512;

// Blocks a text of `length` bytes occupies with its terminator pair, as
// setfld counts them: one byte to spare at least.
inline uint32_t memo512_blocks_for(size_t length) {
  return static_cast<uint32_t>((length + 2) / kMemo512BlockSize + 1);
}

// Opens the memo file beside the table and sets `memo_next_block` to the
// block after the file's last (complete or partial) block. 0, 600 or 160.
int open_memo_file(vellumData& table, const char* table_file_name);

// Sets `memo_next_block` from the header's next free block, as another
// writer may have left it, never before the file's end. 0, or kMemoFileFailed
// when the size or the header can't be had.
int reread_memo512_next_block(vellumData& table);

// Loads the text of the block the field's record bytes name. Its length; 0
// for no text and, after a message, on every failure (the text is then empty).
int64_t read_memo(vellumData& table, FieldDesc& field);

// memo_file_size: see <quillbox/engine.h>.

// Writes the field's text, its terminator pair and fill up to the end of
// `memo_used_blocks` blocks, at the block the record names. 0, 1010 or 1020.
[[nodiscard]] int write_memo(vellumData& table, FieldDesc& field);

// Makes the file (first_block + count) blocks long, advances
// `memo_next_block` by count and stores it in the header. 0, or 1030 after a
// message when the size or the header can't be written.
[[nodiscard]] int extend_memo_file(vellumData& table, uint32_t first_block, uint32_t count);

}  // namespace quillbox
