// The dBASE IV memo file (tables of version 0x8B): blocks of a size the
// header gives, each text led by an 8-byte block header that carries its
// length, and a chain of free runs that later texts reuse. Block n starts at
// offset n * bs.
//
// Block 0, the header:
//   offset size  meaning
//    0      4    link: first free run, or the end of the file when there is none
//    4      4    read by the chain walk as a run size; block 0 itself is never
//                given to a text
//    8     12    not used (other tools keep the table's name here)
//   20      2    bs, the block size: a multiple of 512
//   22   bs-22   not used
//
// A text, from the first byte of its first block:
//   offset size  meaning
//    0      4    signature FF FF 08 00
//    4      4    length of the text plus these 8 bytes, as dBASE IV and the
//                other tools count it
//    8      L    the text; nothing follows it
//
// A free run, from the first byte of its first block:
//   offset size  meaning
//    0      4    link: the next free run, or the end of the file
//    4      4    size of the run in blocks
//
// The chain starts at the header's link and ends at the end of the file. A
// new text takes the first run that holds it (first fit, the run whole) or
// goes to the end; the blocks of the text it replaces become a run standing
// where the used one stood.
#pragma once

#include <cstdint>

#include "memo/memo_phases.h"
#include "core/table.h"

namespace quillbox {

// FF FF 08 00, read as a little-endian number: the first bytes of a text.
inline constexpr uint32_t kTextSignature = 0x0008FFFF;
inline constexpr uint32_t kTextHeaderSize = 8;

// Only a block size that is a nonzero multiple of 512 makes a usable file.
inline bool usable_block_size(uint32_t bs) { return bs != 0 && bs % 512 == 0; }

// Blocks a text of `length` bytes needs in the memo buffer, as setfld counts
// them: whole blocks of text bytes, one to spare at least.
inline uint32_t block_memo_blocks_for(size_t length, uint32_t bs) {
  return static_cast<uint32_t>(length / bs + 1);
}

// Opens the memo file beside the table and reads its header: the link into
// `memo_next_block`, the block size into `memo_block_size`. 0, 600, or 160 also
// when the block size is unusable (the table then goes on without the file).
int open_block_memo_file(vellumData& table, const char* table_file_name);

// Sets `memo_next_block` from the link in the open file's header. 0, or
// kMemoFileFailed when the header can't be read.
int reread_block_memo_next_block(vellumData& table);

// Loads the text at the block the field's record bytes name. Its length; 0 for
// no text and, after a message, on every failure (the text is then empty).
int64_t read_block_memo(vellumData& table, FieldDesc& field);

// Places the field's text anew. The start block of the text (at least 1), or
// a negative code.
[[nodiscard]] int64_t store_block_memo(vellumData& table, const FieldDesc& field);

// Frees the blocks of the text at `block`, once no record names it any more
// (a rewritten record names its new text only after its own write). 0 also
// when the block holds no text; else a negative code after a message.
[[nodiscard]] int free_block_memo_text(vellumData& table, int64_t block);

// Places the field's text as a new text (first fit in the free runs, else at
// the end) in the memo file open under `memo_handle`, with the table's block
// size. The record is not touched. The start block, or after a message a
// block-layout code (kChainReadFailed ... kLinkWriteFailed). An engine
// operation that needs a field descriptor and a file handle, so it is not part
// of the public header.
int64_t append_block_memo(vellumData& table, const FieldDesc& field, FileHandle memo_handle);

// block_memo_file_size, extend_block_memo_file: see <quillbox/engine.h>.

}  // namespace quillbox
