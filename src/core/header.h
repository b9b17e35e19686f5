// Reading a table's header and field descriptors, and writing the header back.
#pragma once

#include "core/table.h"

namespace quillbox {

// Reads header and descriptors from the table file (standing at offset 0) and
// builds the field table and a blank record buffer. On failure the table's
// error text says what is wrong and the code is returned.
[[nodiscard]] int read_header(vellumData& table);

// Takes a header that counts more records than the file holds whole at what
// the file holds (the header's own count stays in header_record_count), so
// that nothing reads or makes room for records that aren't there. True when
// it had to.
bool fit_record_count_to_file(vellumData& table);

// Appends one field to the field table, placing it right behind the previous one.
void link_field(vellumData& table, const uint8_t* descriptor);

// Takes the record count from the header in the file, where other writers
// may have raised it since the table was opened. 0, kSeekFailed or
// kHeaderReadFailed with the image left as it was. Moves the file position.
int reread_record_count(vellumData& table);

// Stamps today's date and the current record number into the header image and
// writes its 32 bytes at offset 0. Leaves the file position at 32. 0, or 407
// or 408 after a message, with the error text naming the table file.
[[nodiscard]] int write_header(vellumData& table);

}  // namespace quillbox
