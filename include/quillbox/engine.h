// The table engine beneath the `vellum` class: what it offers besides the nine
// methods. Its operations work on a table's instance data (`vellumData`),
// which the runtime binding hands out for each object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillbox {

struct vellumData;
struct FieldDesc;

// ---- Record filter ---------------------------------------------------------
// A record read that does not pass the filter reports -1 to the engine's own
// walks (index builds skip such records). The class's methods ignore it.

struct FilterCondition {
  enum OperandKind : uint8_t { text = 0, expression = 1, field = 3, quoted = 5 };
  enum Operator : uint8_t { less = 1, less_equal = 2, equal = 3, greater = 4,
                            greater_equal = 5, not_equal = 6 };
  uint8_t left_kind = text;
  std::string left;        // a field's name, a quoted literal ('SMITH'), or plain text
  uint8_t op = equal;
  uint8_t right_kind = text;
  std::string right;
  uint32_t connector = 0;  // '&' joins with the next condition by AND, anything else by OR
};

// Sets the table's filter; an empty list turns filtering off.
void set_record_filter(vellumData& table, std::vector<FilterCondition> conditions);

// ---- Memo files --------------------------------------------------------------
// A table of version 0x83 keeps its memo texts in a memo file of 512-byte
// blocks (layout 0), one of version 0x8B in a memo file with block headers and
// a chain of free runs (layout 1). The memo file lies beside the table, named
// like it with the last character replaced by 't' (PEOPLE.DBF: PEOPLE.DBt).

inline constexpr uint8_t kMemoLayout512 = 0;     // dBASE III: 512-byte blocks, 1A 1A ends a text
inline constexpr uint8_t kMemoLayoutBlocks = 1;  // dBASE IV: block headers, free-run chain

// The memo file's name for a table file's name.
std::string memo_file_name(const std::string& table_file_name);

// Creates an empty memo file, replacing any file of that name: its header
// block names block 1 as the next free one, and in layout 1 gives the block
// size (a nonzero multiple of 512, at most 65024; layout 0 ignores it).
// 0; 160 after a message when the file can't be made or the size is unusable.
int create_memo_file(const char* memo_file_name, uint8_t memo_layout, uint16_t block_size);

// The rest work on a table whose memo file (layout 1) is open.

// Size of the table's memo file in bytes, or -1 after a message.
int64_t block_memo_file_size(vellumData& table);

// Places the field's text as a new text (first fit in the free runs, else at
// the end) in the memo file open under `memo_handle`, with the table's block
// size. The record is not touched. The start block, or a code from -1020 to
// -1028 after a message.
int64_t append_block_memo(vellumData& table, const FieldDesc& field, uint32_t memo_handle);

// Grows the table's memo file to (first_block + count) blocks and moves the
// end of the free-run chain there, keeping the runs chained; adds count to
// the table's `memo_next_block`. The return code of the link's write; 87 when
// the file would shrink.
uint32_t extend_block_memo_file(vellumData& table, uint32_t first_block, uint32_t count);

}  // namespace quillbox
