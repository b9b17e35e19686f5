// Test-only: a small table with a production .mdx of three tags, written and
// opened for a test, and what a tag on disk should hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/table.h"
#include "support/mdx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox::test {

// NAME C(8), CITY C(6), QTY N(5) with `records` records of repeating names,
// cities and quantities.
TableSpec indexed_spec(int records);

// Writes people.dbf into `dir`, opens it into `table` and gives it a
// production .mdx with the tags NAMES (NAME), CITYNAME (CITY+NAME) and BYQTY
// (QTY), in that order. The table's path.
std::string open_indexed_table(const TempDir& dir, vellumData& table, int records);

// Creates a table of NAME C(name_width), GRP N(group_width) and NOTE M, its
// memo file in `memo_layout` with 512-byte blocks, with a production .mdx of
// the unique tag NAMES (NAME) and the tag GROUPS (GRP): the table several
// processes write to at once. Fails the test when a step fails.
void create_names_and_groups_table(const std::string& path, int name_width, int group_width,
                                   uint8_t memo_layout);

// Whether the tag (NAMES, CITYNAME or BYQTY), walked from the pages on disk,
// holds every record of the table file once, with its key, in key order.
::testing::AssertionResult holds_the_records(const MdxDisk& disk, int tag_index,
                                             const std::string& table_path);

}  // namespace quillbox::test
