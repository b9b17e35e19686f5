// The FoxPro memo file (.fpt) of the FoxPro family's tables (versions 0x30,
// 0x31, 0x32, 0xF5, 0xFB). Its numbers are big-endian. Only read: FoxPro
// tables are not written.
//
// Block 0, the header:
//   offset size  meaning
//    0      4    next free block
//    4      2    not used
//    6      2    block size in bytes (FoxPro's default is 64; any nonzero size)
//    8    504    not used
//
// A memo, from the first byte of its block (block n at offset n * size):
//   offset size  meaning
//    0      4    block type: 0 picture, 1 text, 2 object (general field)
//    4      4    length of the data, not counting these 8 bytes
//    8      L    the data; nothing follows it
//
// The record names the memo's block: in ten digits (FoxPro 2), or in a
// four-byte little-endian number (Visual FoxPro); 0 names none.
#pragma once

#include <cstdint>
#include <string>

#include "core/table.h"

namespace quillbox {

inline constexpr uint32_t kFptHeaderSize = 8;
inline constexpr uint32_t kFptBlockHeaderSize = 8;
inline constexpr uint32_t kFptTextBlock = 1;

// The .fpt file beside a table: its name with the extension replaced by
// "fpt" in the letter case of the table's own extension (people.dbf:
// people.fpt, PEOPLE.DBF: PEOPLE.FPT), or added when it has none.
std::string fpt_file_name(const std::string& table_file_name);

// Opens the table's .fpt, found as find_companion finds companion files, and reads its header: the block size into `memo_block_size`, the
// next free block into `memo_next_block`. 0; 600, or 160 also when the block
// size is 0 (the table then goes on without its memo file).
int open_fpt_memo_file(vellumData& table, const char* table_file_name);

// Loads the memo of the block the field's record bytes name, and notes
// whether it is text (block type 1) or binary data. Its length; 0 for no memo
// and, after a message, on every failure (the text is then empty).
int64_t read_fpt_memo(vellumData& table, FieldDesc& field);

}  // namespace quillbox
