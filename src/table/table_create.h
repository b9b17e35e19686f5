// New tables: the header image and field table of a table that does not exist
// yet, and the write of its header part (header, descriptors, terminator).
#pragma once

#include <vector>

#include <quillbox/engine.h>

#include "core/table.h"

namespace quillbox {

inline constexpr int kMaxNewFields = 255;

// Fills the header image (version 3, today's date, no records, header and
// record length) and the field table from checked fields.
void prepare_new_table(vellumData& table, const std::vector<NewField>& fields);

// Writes, at the table file's current position, the 32-byte header image,
// one descriptor per field (fields of type 'P' left out) and the terminator
// 0x0D. Descriptors carry name, type, width and decimals; their reserved bytes
// 12-15 and 18-31 are zeros. header_length is the caller's to prepare.
// 0; 205 (header), 620 (a descriptor), or the terminator write's code.
[[nodiscard]] int write_field_names(vellumData& table);

}  // namespace quillbox
