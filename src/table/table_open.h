// Opening a table with its companion files, and closing it again.
#pragma once

#include <cstdint>

#include "core/table.h"

namespace quillbox {

// `inspect`: for reading only, like read_only, and without the production
// index, which a check reads on its own.
enum class TableAccess { read_write, read_only, inspect };

struct TableOpenResult {
  uint32_t os_rc = 0;       // nonzero: the table file could not be opened
  int header_rc = 0;        // nonzero: its header was unusable (error text says why)
  bool index_failed = false;  // the production multiple-index file could not be opened
  bool count_fitted = false;  // the header counted more records than the file holds
  bool ok() const { return os_rc == 0 && header_rc == 0; }
};

// Opens the table file, reads its header and fields, then opens the production
// multiple-index file (when the header marks one) and the memo file (when the
// table has memo fields). A table that can't be used leaves nothing open. An
// object that is open already is closed first.
TableOpenResult open_table_files(vellumData& table, const char* file_name, TableAccess access);

// Writes the header back when this object changed the table (see `changed`),
// closes memo, table and index files and releases the table's buffers.
// Harmless on a table that is not open. 0, or the header write's code (the
// files are closed all the same).
[[nodiscard]] int close_table_files(vellumData& table);

// The production multiple-index file's name as the format gives it: the
// table's name with its extension replaced by ".mdx"; empty when the name has
// no extension. The open looks for it in other letter cases too, and a new
// one takes the letter case of the table's extension
// (platform/companion_names.h).
std::string production_index_name(const std::string& table_file_name);

}  // namespace quillbox
