// Commit points: what a table in bulk mode wrote into the system's cache,
// put on the disk.
#pragma once

#include "core/table.h"

namespace quillbox {

// Flushes the table file, its memo file and every open index, one flush per
// file, each even when one before it failed. 0, or the first failure's code
// with the error text naming its file.
int flush_table_files(vellumData& table);

// Lets other writers and readers in again after a bulk load kept the table
// (vellumData::bulk_hold): the files show this table's writes in their
// stamps, then the change lock goes. Nothing when the table holds none.
void end_bulk_hold(vellumData& table);

}  // namespace quillbox
