// Checking a .mdx against its table: deliberately damaged files are each found
// with the place named, reindex repairs them, and an independent reader walks
// the repaired file as its pages hold it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/coding.h"
#include "support/findings.h"
#include "support/indexed_table.h"
#include "support/mdx_disk.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

using test::MdxDisk;
using Bytes = std::vector<uint8_t>;

// Damages a closed production .mdx byte by byte and expects check_table to name the spot. Each
// Damage takes the file image and an MdxDisk of the file as it still stands on disk, edits the
// image and returns the place and words to look for; the test body then writes the image, checks
// it, rebuilds the indexes and checks again. The record count matters: a 1024-byte page has room
// for (1024 - 8) / 12 = 84 entries of NAMES, so 150 records need more than one leaf under an inner
// root.
constexpr int kRecords = 150;

// A leaf of NAMES (key 8 bytes, entries of 12) as bytes in the file image.
struct Leaf {
  Bytes& file;
  uint32_t block;
  // Blocks are counted in units of 512 bytes although a page spans two of them. The pointer leads
  // into the image itself, so the vector must not be resized while one is in use.
  uint8_t* at(size_t offset) { return file.data() + size_t{block} * 512 + offset; }
  uint32_t count() { return get_u32(at(0)); }
  // Entries count from 1, as in the findings. Each is a 4-byte record number and then the 8-byte
  // key, so entry 3 starts at 8 + 2 * 12 = 32 and its key at 36. One past the last entry lies the
  // page's trailing pointer, which is 0 in a leaf.
  uint8_t* entry(uint32_t i) { return at(8 + (i - 1) * 12); }
};

struct Damage {
  const char* name;
  // Damages the image; gives the place and words of the finding it must cause.
  std::function<std::pair<std::string, std::string>(Bytes&, const MdxDisk&)> apply;
};

class MdxCheck : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    path_ = test::open_indexed_table(dir_, table_, kRecords);
    vellum_close(&table_);
  }
  std::string mdx_path() const { return dir_.path("people.mdx"); }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
};

TEST_F(MdxCheck, WhatThisLibraryBuiltAndKeptIsSound) {
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(vellum_write(&table_), 0);  // blank records: equal keys
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  vellum_close(&table_);
  // The 150 records built plus 40 appended make 190, and each of the three tags must hold one
  // entry for each of them, equal keys included: 570 in all.
  CheckSummary summary = check_table(path_.c_str());
  EXPECT_TRUE(test::sound(summary));
  EXPECT_EQ(summary.records, 190u);
  EXPECT_EQ(summary.tags, 3u);
  EXPECT_EQ(summary.entries, 3u * 190);
}

TEST_P(MdxCheck, IsFoundWithItsPlaceAndReindexRepairsIt) {
  Bytes file = test::read_file(mdx_path());
  // The MdxDisk is built before the damaged image reaches the disk, so the damage can find its
  // pages through a structure that still holds together.
  auto [place, words] = GetParam().apply(file, MdxDisk(mdx_path()));
  test::write_file(mdx_path(), file);
  EXPECT_TRUE(test::has_finding(check_table(path_.c_str()), place, words));

  // The open returns 0 even when the .mdx itself can't be opened, so the rebuild has to cope with
  // both cases: an index that opened, and one whose first descent already fails, as with a root
  // that is its own child.
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  ASSERT_EQ(rebuild_indexes(table_), 0);
  vellum_close(&table_);
  EXPECT_TRUE(test::sound(check_table(path_.c_str())));
  MdxDisk repaired(mdx_path());
  ASSERT_EQ(repaired.tag_count(), 3);
  for (int t = 0; t < 3; ++t) EXPECT_TRUE(test::holds_the_records(repaired, t, path_));
  if (test::xbase_index_installed()) {
    EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path()));
  }
}

std::string names_place(uint32_t block, uint32_t entry) {
  return "tag NAMES, block " + std::to_string(block) + " entry " + std::to_string(entry);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MdxCheck,
    ::testing::Values(
        Damage{"swapped_key",
               [](Bytes& file, const MdxDisk& disk) {
                 Leaf leaf{file, disk.leaves(disk.tag(0)).front()};
                 uint32_t n = leaf.count();
                 // Only the keys change places; the record numbers before them stay. Entry 1 then
                 // holds a key that isn't its record's, and the tag's entry count still agrees
                 // with the table.
                 std::swap_ranges(leaf.entry(1) + 4, leaf.entry(1) + 12, leaf.entry(n) + 4);
                 return std::pair{names_place(leaf.block, 1), "; the record's key is"};
               }},
        Damage{"missing_entry",
               [](Bytes& file, const MdxDisk& disk) {
                 Leaf leaf{file, disk.leaves(disk.tag(0)).front()};
                 uint32_t n = leaf.count();
                 uint32_t record = get_u32(leaf.entry(n));
                 put_u32(leaf.at(0), n - 1);
                 // The record number has to be read before this, since the same four bytes now
                 // become the trailing pointer. With n = 50 the pointer moves from offset 8 + 50 *
                 // 12 = 608 to 596.
                 put_u32(leaf.entry(n), 0);  // the leaf's trailing pointer, now here
                 return std::pair{std::string("tag NAMES"), "record " + std::to_string(record) + " (key"};
               }},
        Damage{"extra_entry",
               [](Bytes& file, const MdxDisk& disk) {
                 Leaf leaf{file, disk.leaves(disk.tag(0)).back()};
                 uint32_t n = leaf.count();
                 uint32_t record = get_u32(leaf.entry(n));
                 // The copy lands on the old trailing pointer, so a new 0 follows it one slot
                 // further on. Both must fit in the page, which holds up to n = 83. The two equal
                 // keys lie side by side, so key order is kept and only the doubled record is
                 // wrong.
                 std::copy(leaf.entry(n), leaf.entry(n) + 12, leaf.entry(n + 1));
                 put_u32(leaf.entry(n + 2), 0);
                 put_u32(leaf.at(0), n + 1);
                 return std::pair{std::string("tag NAMES"), "record " + std::to_string(record) + " has 2 entries"};
               }},
        Damage{"entry_for_no_record",
               [](Bytes& file, const MdxDisk& disk) {
                 Leaf leaf{file, disk.leaves(disk.tag(0)).back()};
                 put_u32(leaf.entry(2), 9999);
                 return std::pair{names_place(leaf.block, 2), "names record 9999"};
               }},
        Damage{"page_of_another_tag",
               [](Bytes& file, const MdxDisk& disk) {
                 uint32_t names_root = disk.tag(0).root_block;
                 // A tag's header starts with its root block, so CITYNAME now leads into the pages
                 // of NAMES. The finding names the shared block as its place, not a tag.
                 put_u32(file.data() + size_t{disk.tag(1).header_block} * 512, names_root);
                 return std::pair{"block " + std::to_string(names_root), "a page of NAMES and of CITYNAME"};
               }},
        Damage{"child_outside_the_file",
               [](Bytes& file, const MdxDisk& disk) {
                 uint32_t root = disk.tag(2).root_block;
                 put_u32(file.data() + size_t{root} * 512 + 8, 70000);  // BYQTY's first child
                 return std::pair{"tag BYQTY, block 70000", "outside the file's pages"};
               }},
        Damage{"looping_child",
               [](Bytes& file, const MdxDisk& disk) {
                 uint32_t root = disk.tag(2).root_block;
                 put_u32(file.data() + size_t{root} * 512 + 8, root);  // the root's first child: itself
                 return std::pair{"tag BYQTY, block " + std::to_string(root), "loops or shares a page"};
               }},
        Damage{"key_outside_its_bounds",
               [](Bytes& file, const MdxDisk& disk) {
                 Leaf leaf{file, disk.leaves(disk.tag(0)).front()};
                 uint32_t n = leaf.count();
                 // Changing the last entry keeps the leaf in ascending order within itself; the
                 // key is wrong only against the bound that the page above sets for this leaf.
                 std::fill(leaf.entry(n) + 4, leaf.entry(n) + 12, 'z');
                 return std::pair{names_place(leaf.block, n), "outside the bounds"};
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(MdxCheckFile, AMissingProductionFileAndAnUnusableHeaderAreNamed) {
  test::TempDir dir;
  vellumData table;
  std::string path = test::open_indexed_table(dir, table, 5);
  vellum_close(&table);
  std::string mdx = dir.path("people.mdx");
  Bytes bytes = test::read_file(mdx);
  put_u16(bytes.data() + 22, 1000);  // page size no longer twice 512
  test::write_file(mdx, bytes);
  CheckSummary summary = check_table(path.c_str());
  EXPECT_TRUE(test::has_finding(summary, "header", "don't make pages"));
  EXPECT_EQ(summary.findings.front().file, mdx);
  std::remove(mdx.c_str());
  EXPECT_TRUE(test::has_finding(check_table(path.c_str()), "file", "can't be opened (system code 2)"));
}

}  // namespace
}  // namespace quillbox
