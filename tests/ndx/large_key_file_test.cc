// Block and record numbers are 32-bit: a key file over a table beyond 32,767
// (and 65,535) records, and one whose pages lie beyond block 65,535, are
// built, searched, stepped and kept current; a smaller file leaves the upper
// halves of its numbers 0, as 16-bit handling writes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "ndx/key_file.h"
#include "platform/coding.h"
#include "support/field_bytes.h"
#include "support/ndx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// K C(`width`) with the keys K0000000 ... in a scrambled order.
std::string make_table(const test::TempDir& dir, uint32_t records, uint8_t width) {
  test::TableSpec spec;
  spec.fields = {{"K", 'C', width}};
  spec.records.reserve(records);
  for (uint32_t i = 0; i < records; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%07u", (i * 40507u) % records);
    spec.records.push_back(test::record(spec, {key}));
  }
  std::string path = dir.path("big.dbf");
  test::write_table(path, spec);
  return path;
}

void expect_in_order_once_each(const test::NdxDisk& disk, uint32_t records) {
  std::vector<test::DiskEntry> entries = disk.walk();
  ASSERT_EQ(entries.size(), records);
  std::vector<bool> seen(records + 1, false);
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(entries[i].record >= 1 && entries[i].record <= records && !seen[entries[i].record]);
    seen[entries[i].record] = true;
    if (i > 0) {
      ASSERT_LE(entries[i - 1].key, entries[i].key);
    }
  }
}

TEST(LargeKeyFile, RecordsBeyondSixteenBits) {
  test::TempDir dir = test::TempDir::in_memory();
  const uint32_t records = 70000;
  std::string path = make_table(dir, records, 8);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  KeyFileId id;
  ASSERT_EQ(define_key_file(table, dir.path("big.ndx").c_str(), "K", &id), 0);
  KeyFile* key_file = find_key_file(table, id.serial);
  for (int32_t r : {1, 32767, 32768, 65535, 65536, 65537, 70000}) {
    ASSERT_EQ(vellum_go_to(&table, r), 0);
    EXPECT_EQ(key_file->found_record, r);
    EXPECT_EQ(search_key(table, id, test::field_bytes(table, "K").c_str(), r), r);
  }
  ASSERT_EQ(vellum_go_to(&table, 65537), 0);
  test::put_field(table, "K", "A-first");
  ASSERT_EQ(vellum_update(&table), 0);
  vellum_close(&table);
  test::NdxDisk disk(dir.path("big.ndx"));
  expect_in_order_once_each(disk, records);
  EXPECT_EQ(disk.walk().front().record, 65537u);
}

// A key file whose next free block lies beyond 65,535 (the blocks before it
// left as a hole in the file) takes every new page above it.
TEST(LargeKeyFile, BlocksBeyondSixteenBits) {
  test::TempDir dir = test::TempDir::in_memory();
  std::string path = make_table(dir, 0, 100);
  std::string ndx = dir.path("big.ndx");
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(define_key_file(table, ndx.c_str(), "K"), 0);
  vellum_close(&table);
  std::vector<uint8_t> anchor = test::read_file(ndx);
  put_u32(anchor.data() + 4, 70000);
  test::write_file(ndx, anchor);
  std::filesystem::resize_file(ndx, uint64_t{70000} * 512);

  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  KeyFileId id;
  ASSERT_EQ(open_key_file(table, ndx.c_str(), &id), 0);
  const int records = 300;  // four keys a page: three levels
  for (int i = 0; i < records; ++i) {
    test::put_field(table, "K", "N" + std::to_string(i * 7 % records));
    ASSERT_EQ(vellum_write(&table), 0);
  }
  KeyFile* key_file = find_key_file(table, id.serial);
  ASSERT_EQ(search_key(table, id, "", kKeyAtLeast), 1);
  int depth = 0;
  for (KeyPage* node = key_file->root_node.get(); node; node = node->child.get()) ++depth;
  ASSERT_GE(depth, 3);
  EXPECT_GT(next_key(table, id, depth - 2), 70000);  // a leaf's block, whole
  for (int32_t r = 1; r <= records; r += 13) {
    ASSERT_EQ(vellum_go_to(&table, r), 0);
    EXPECT_EQ(key_file->found_record, r);
  }
  vellum_close(&table);
  test::NdxDisk disk(ndx);
  EXPECT_GT(disk.anchor().root_page, 70000u);
  EXPECT_NE(disk.bytes()[2], 0);  // the upper half of the root's block number
  expect_in_order_once_each(disk, records);
}

TEST(LargeKeyFile, SmallerFilesKeepTheUpperHalvesZero) {
  test::TempDir dir = test::TempDir::in_memory();
  std::string path = make_table(dir, 3000, 100);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(define_key_file(table, dir.path("big.ndx").c_str(), "K"), 0);
  for (int i = 0; i < 300; ++i) {
    test::put_field(table, "K", "M" + std::to_string(i * 7 % 300));
    ASSERT_EQ(vellum_write(&table), 0);
  }
  vellum_close(&table);
  test::NdxDisk disk(dir.path("big.ndx"));
  const std::vector<uint8_t>& bytes = disk.bytes();
  EXPECT_EQ(bytes[2] | bytes[3] | bytes[6] | bytes[7], 0);
  for (uint32_t block : disk.blocks()) {
    test::NdxPage page = disk.page(block);
    for (const auto& e : page.entries) EXPECT_LT(e.left, 65536u);
    if (page.interior()) {
      EXPECT_LT(page.trailing, 65536u);
    }
  }
  expect_in_order_once_each(disk, 3300);
}

}  // namespace
}  // namespace quillbox
