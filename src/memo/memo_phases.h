// What the table engine asks of the memo layer: open and close the memo file
// beside the table, load the memo texts of a record just read, and store them
// when a record is written. Each dispatches on the table's memo layout.
#pragma once

#include "core/table.h"

namespace quillbox {

// Opens the memo file of a table with memo fields. 0, or a nonzero code after
// which the table goes on without its memo file.
int open_table_memo(vellumData& table, const char* table_file_name);
void close_table_memo(vellumData& table);

// Takes the next free block from the memo file as it is now (another writer
// may have placed texts since the open). 0 when the table has no memo file.
int reread_memo_next_block(vellumData& table);

// Fills every memo field's text from the record in the buffer.
void load_memo_texts(vellumData& table);

// setfld on a memo field: takes the new text and prepares its block counts.
// 0; or 1 with "Can't allocate memo space" in the error text when the buffer
// can't grow, the field keeping its text. 1 with kFoxProMemoReadOnlyText for
// a table whose memo file is a FoxPro .fpt.
inline constexpr const char* kFoxProMemoReadOnlyText = "Memo texts of FoxPro tables are read only";
[[nodiscard]] int set_memo_text(vellumData& table, FieldDesc& field, const char* value);

enum class MemoStore { append, rewrite };
// Stores every memo field's text and puts its block number into the record
// buffer, before the record itself is written. 0; or the code of the first
// text that could not be stored, with the error text naming its field and the
// memo file (the texts before it stay stored).
[[nodiscard]] int store_memo_texts(vellumData& table, MemoStore how);
// Once the rewritten record is written: frees the texts it named before (the
// block-header layout reuses their blocks). Until then a writer cut short
// leaves the record naming its old text whole. 0, or the first failed
// write's code after its message.
[[nodiscard]] int free_replaced_memo_texts(vellumData& table);

}  // namespace quillbox
