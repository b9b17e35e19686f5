// What both memo file layouts share: the memo file's name and how it is
// opened beside the table, its size, and the ten characters in the record
// that name the block where a memo text starts.
#pragma once

#include <cstdint>
#include <string>

#include "core/table.h"

namespace quillbox {

// Results of opening a memo file.

// Opens the memo file beside the table: the table file's name with its last
// character above blank replaced by 't' (PEOPLE.DBF -> PEOPLE.DBt), or that
// name in another letter case or beside a link's target (see
// platform/companion_names.h); an existing file only, in the table's access
// and sharing mode, write-through and uncached. Sets `memo_name` and
// `memo_handle`; 0, 600 or 160.
int open_memo_beside_table(vellumData& table, const char* table_file_name);
// The same for a memo file of the given name (never the table file itself).
int open_memo_named(vellumData& table, const std::string& memo_name, const char* table_file_name);

// Size of a memo file in bytes; -1 (after a message) when it can't be had.
int64_t memo_size_of(FileHandle handle);

// Moves the memo file's position to `offset`; the file services' return code
// (a negative offset is refused, 131).
uint32_t seek_memo(FileHandle handle, int64_t offset);

// Reads `count` bytes at `offset`; the return code, with the bytes that came.
uint32_t read_memo_at(FileHandle handle, int64_t offset, void* buffer, uint32_t count,
                      uint32_t* got);

// Makes the field's text buffer hold at least `blocks` blocks of
// `block_size` bytes and counts them in `memo_alloc_blocks`. False when the
// memory can't be had or the count doesn't fit 16 bits; the buffer is then
// as it was.
bool reserve_memo_buffer(FieldDesc& field, uint32_t blocks, uint32_t block_size);

// The record names a text's start block in ten characters. A memo field
// narrower than that can name no block: it reads as empty and is never stored.
inline constexpr size_t kBlockDigits = 10;
inline bool holds_block_digits(const FieldDesc& field) { return field.width >= kBlockDigits; }

// The start block a memo field's record bytes name, read like the dBASE tools
// write it: leading blanks skipped, digits up to the first other character
// ("0000000042", "        42"). Blank or zero means no text; a negative
// number comes back negative and callers treat it as no usable block.
int64_t memo_block_in_record(const vellumData& table, const FieldDesc& field);

// Empties the field's text, which then owns no blocks of the file: the state
// before a text is read, and after one can't be. Gives 0, the text's length.
int64_t forget_memo_text(FieldDesc& field);
// Prints "Unable to read text file rc = %3.3d" (0 for a short read) and
// forgets the text.
int64_t memo_read_error(FieldDesc& field, uint32_t rc);

// A Visual FoxPro memo field is four bytes wide and holds its start block as
// a little-endian number; every other memo field holds ten digits.
inline constexpr size_t kBinaryBlockWidth = 4;
bool names_memo_block(const vellumData& table, const FieldDesc& field);
// The start block the field names, in either form; 0 when it can name none.
int64_t memo_block_named(const vellumData& table, const FieldDesc& field);

// Puts a start block into the field's bytes as ten zero-padded digits
// ("%10.10ld"); 0 gives "0000000000", the field without text.
void put_memo_block_in_record(vellumData& table, const FieldDesc& field, uint32_t block);

// Marks the field as holding no text, as the layout's other writers do: ten
// blanks in the 512-byte layout (dBASE III; other readers take
// "0000000000" there for block 0, the memo file's header), "0000000000" in
// the block-header layout. Both read back as no text.
void put_no_memo_in_record(vellumData& table, const FieldDesc& field);

}  // namespace quillbox
