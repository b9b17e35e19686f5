// The fixed tables the memo and mdx targets put beside their fuzzed file, and
// that the seed maker uses to make matching seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace quillbox::fuzz {

// Memo target input: byte 0 picks the layout (even: 0x83, 512-byte blocks;
// odd: 0x8B, block headers), the next kMemoDigitBytes bytes give the block
// numbers the records name, the rest is the memo file.
inline constexpr size_t kMemoRecords = 3;
inline constexpr size_t kMemoDigitBytes = kMemoRecords * 2;
std::vector<Field> memo_fields();
// The table, its memo fields naming the blocks the digit bytes say.
std::vector<uint8_t> memo_table(uint8_t version_byte, const uint8_t* digit_bytes);

// Mdx target: a table with fields NAME C 10, AMOUNT N 8.2, BORN D 8 and the
// production flag set; its .mdx is the input.
std::vector<Field> mdx_fields();
std::vector<std::string> mdx_records();
std::vector<uint8_t> mdx_table();

// Ndx target: the same fields and records without the production flag; a key
// file over them is the input.
std::vector<uint8_t> ndx_table();

}  // namespace quillbox::fuzz
