// Creating .mdx files and tags, and building tags from the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_create.h"
#include "mdx/mdx_file.h"
#include "mdx/tag_create.h"
#include "platform/coding.h"
#include "support/mdx_disk.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::MdxDisk;
using test::TableSpec;

// The names are a permutation of 0 to records - 1 as long as records is not a multiple of the
// prime 7919, so keys arrive out of order but stay distinct: with 200 records the first three are
// N00000, N00119 and N00038. With no records the loop body doesn't run, so the modulo never sees a
// zero.
TableSpec people(int records) {
  TableSpec spec;
  // The L, M and F fields are here to be refused as keys. WIDE and WIDER together come to 60 + 41
  // = 101 bytes, one more than the longest key accepted below.
  spec.fields = {{"NAME", 'C', 20}, {"QTY", 'N', 10}, {"BORN", 'D', 8}, {"OK", 'L', 1},
                 {"NOTE", 'M', 10}, {"RATE", 'F', 8}, {"WIDE", 'C', 60}, {"WIDER", 'C', 41}};
  for (int i = 0; i < records; ++i) {
    char name[32], qty[16];
    std::snprintf(name, sizeof name, "N%05d", (i * 7919) % records);
    // 97 is prime, so QTY takes each value from 0 to 96 once before repeating: with 200 records,
    // numbers 1, 98 and 195 hold 0.
    std::snprintf(qty, sizeof qty, "%d", (i * 31) % 97);
    spec.records.push_back(test::record(spec, {name, qty, "20240101", "T", "", "", "", ""}));
  }
  return spec;
}

class TagCreate : public ::testing::Test {
 protected:
  // An ASSERT that fails here returns from this helper alone, not from the test that called it.
  // The table has to be open before its production file can be made.
  void open_with(int records) {
    path_ = dir_.path("people.dbf");
    test::write_table(path_, people(records));
    ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
    ASSERT_EQ(production_mdx_create(table_), 0);
  }
  void TearDown() override { vellum_close(&table_); }
  // Call this while the table is open with its production file: front() on an empty list is
  // undefined.
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }
  std::string mdx_path() const { return dir_.path("people.mdx"); }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
  test::FaultInjectingFileServices messages_;
};

TEST_F(TagCreate, NewFileHasHeaderAndNoTags) {
  open_with(0);
  vellum_close(&table_);
  MdxDisk disk(mdx_path());
  EXPECT_EQ(disk.bytes()[0], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(disk.bytes().data() + 4)), "PEOPLE");
  EXPECT_EQ(get_u16(disk.bytes().data() + 20), 2);
  // A page is two blocks of 512 bytes, which is why the block numbers further down go up by two.
  EXPECT_EQ(get_u16(disk.bytes().data() + 22), 1024);
  EXPECT_EQ(disk.tag_count(), 0);
  EXPECT_EQ(disk.next_free_block(), 4u);
  // The file ends after the 512-byte header and two 32-byte slots, 512 + 64 = 576, although the
  // next free block, 4, would start at 2048.
  EXPECT_EQ(disk.file_size(), 576u);
  // The table header now marks its production file, and a reopen finds it.
  EXPECT_EQ(test::read_file(path_)[28], 1);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "");
  ASSERT_EQ(table_.index_list.size(), 1u);
}

TEST_F(TagCreate, CreatingOverAnExistingFileFails) {
  open_with(0);
  EXPECT_EQ(mdx_create(table_, mdx_path().c_str()), kMdxCreateFailed);
  EXPECT_NE(messages_.output().find("Dos open error 080 for file"), std::string::npos);
  // A failed create must not leave a second entry in the list.
  EXPECT_EQ(table_.index_list.size(), 1u);
}

TEST_F(TagCreate, TagNamesAreChecked) {
  open_with(0);
  struct Case { const char* name; int rc; };
  // Ten characters pass and eleven fail. A digit or an underscore can't come first, though both
  // may follow a letter, as in A_1.
  for (Case c : {Case{"", 1}, {"ABCDEFGHIJK", 1}, {"1ABC", 1}, {"_ABC", 1}, {"A-B", 1}, {"A B", 1},
                 Case{"a", 0}, {"abcdefghij", 0}, {"A_1", 0}}) {
    messages_.clear_output();
    EXPECT_EQ(tag_create(table_, c.name, "NAME"), c.rc) << c.name;
    if (c.rc == 1) { EXPECT_EQ(messages_.output(), "Invalid tag name\n") << c.name; }
  }
  std::vector<TagInfo> tags = list_tags(table_);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].name, "A");
  EXPECT_EQ(tags[1].name, "ABCDEFGHIJ");
  messages_.clear_output();
  // Names are compared without regard to letter case, so this collides with the tag made from
  // abcdefghij even though its expression differs.
  EXPECT_EQ(tag_create(table_, "Abcdefghij", "QTY"), kTagNameInUse);
  EXPECT_EQ(messages_.output(), "Tag name already in use.\n");
}

TEST_F(TagCreate, KeyFieldsAreChecked) {
  open_with(3);
  struct Case { const char* expression; int rc; const char* message; };
  // A field type that can't be a key gives 162, a name not found 163 and too great a length 166.
  // Names aren't trimmed, so the blank in front of QTY makes it unknown.
  for (Case c : {Case{"OK", 162, "Can't make logical field part of a key\n"},
                 Case{"NOTE", 162, "Can't make memo field part of a key\n"},
                 Case{"RATE", 162, "Can't make float field part of a key\n"},
                 Case{"NAME+MISSING", 163, "Unknown field specified in key file define\n"},
                 Case{"NAME+ QTY", 163, "Unknown field specified in key file define\n"},
                 Case{"+++", 163, "Unknown field specified in key file define\n"},
                 Case{"WIDE+WIDER", 166, "Key length too long"}}) {
    messages_.clear_output();
    EXPECT_EQ(tag_create(table_, "T", c.expression), c.rc) << c.expression;
    // Compared whole, line end included: the message about length has none.
    EXPECT_EQ(messages_.output(), c.message) << c.expression;
    EXPECT_EQ(mdx().mdx_header.tag_count(), 0);
  }
  EXPECT_EQ(MdxDisk(mdx_path()).file_size(), 576u);  // nothing written
}

TEST_F(TagCreate, KeyTypeAndSizes) {
  open_with(0);
  ASSERT_EQ(tag_create(table_, "BYQTY", "qty"), 0);
  ASSERT_EQ(tag_create(table_, "MIXED", "QTY+NAME"), 0);
  ASSERT_EQ(tag_create(table_, "DATES", "BORN"), 0);
  ASSERT_EQ(tag_create(table_, "WIDEST", "WIDE+NAME+NAME"), 0);  // 100 bytes
  MdxDisk disk(mdx_path());
  struct Want { char type; uint16_t key, item, max_keys; const char* expression; };
  // A lone N field becomes an 8-byte number, but joined to others it counts with its field width:
  // 10 + 20 = 30. An item adds four bytes to the key and rounds up to a multiple of four, so 30 +
  // 4 = 34 becomes 36. A full page stays within 1024 bytes: 84 x 12 and 28 x 36 are 1008, 9 x 104
  // is 936.
  Want want[] = {{'N', 8, 12, 84, "QTY"}, {'C', 30, 36, 28, "QTY+NAME"}, {'C', 8, 12, 84, "BORN"},
                 {'C', 100, 104, 9, "WIDE+NAME+NAME"}};
  for (int i = 0; i < 4; ++i) {
    test::DiskTag tag = disk.tag(i);
    EXPECT_EQ(tag.key_type, want[i].type) << i;
    EXPECT_EQ(tag.key_length, want[i].key) << i;
    EXPECT_EQ(tag.item_length, want[i].item) << i;
    EXPECT_EQ(tag.max_keys, want[i].max_keys) << i;
    EXPECT_EQ(tag.expression, want[i].expression) << i;
  }
}

TEST_F(TagCreate, FirstTagOfAnEmptyTableHasOneEmptyLeaf) {
  open_with(0);
  ASSERT_EQ(tag_create(table_, "NAMES", "NAME"), 0);
  MdxDisk disk(mdx_path());
  test::DiskTag tag = disk.tag(0);
  EXPECT_EQ(tag.header_block, 4u);
  EXPECT_EQ(tag.root_block, 6u);
  // Blocks 4 and 5 hold the tag's header, 6 and 7 the empty leaf, which is both first leaf and
  // root. That makes 8 the next free block.
  EXPECT_EQ(get_u32(disk.bytes().data() + 4 * 512 + 248), 6u);  // first_leaf_block
  EXPECT_EQ(get_u32(disk.bytes().data() + 4 * 512 + 252), 6u);  // created_root_block
  EXPECT_EQ(disk.bytes()[512 + 17], 1);                         // the slot in front links tag 1
  EXPECT_EQ(disk.next_free_block(), 8u);
  EXPECT_EQ(disk.file_size(), 8u * 512);
  EXPECT_EQ(disk.page(tag, 6).count, 0u);
}

TEST_F(TagCreate, BuildOf200RecordsMakesThreeLeavesUnderARoot) {
  open_with(200);
  ASSERT_EQ(tag_create(table_, "BYQTY", "QTY"), 0);
  MdxDisk disk(mdx_path());
  test::DiskTag tag = disk.tag(0);
  test::DiskPage root = disk.page(tag, tag.root_block);
  // Two keys stand for the first two leaves; the third has no key of its own and is reached
  // through the trailer.
  EXPECT_EQ(root.count, 2u);
  ASSERT_NE(root.trailer, 0u);
  std::vector<uint32_t> leaves = disk.leaves(tag);
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[0], 6u);  // first_leaf_block
  // A build fills a leaf to its 84 keys before it starts the next, so 200 entries make 84 + 84 +
  // 32.
  EXPECT_EQ(disk.page(tag, leaves[0]).count, 84u);
  EXPECT_EQ(disk.page(tag, leaves[1]).count, 84u);
  EXPECT_EQ(disk.page(tag, leaves[2]).count, 32u);
  // Each root key is the greatest key of its child.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(root.keys[i], disk.page(tag, leaves[i]).keys.back());
  std::vector<test::DiskEntry> entries = disk.walk(tag);
  ASSERT_EQ(entries.size(), 200u);
  for (size_t i = 1; i < entries.size(); ++i) {
    // The tag orders numbers by value, so the key bytes are decoded before they are compared.
    double a = get_f64(reinterpret_cast<const uint8_t*>(entries[i - 1].key.data()));
    double b = get_f64(reinterpret_cast<const uint8_t*>(entries[i].key.data()));
    ASSERT_LE(a, b);
    // Equal keys must stand in rising record order; 97 values over 200 records make sure there are
    // such ties.
    if (a == b) { ASSERT_LT(entries[i - 1].record, entries[i].record); }
  }
  EXPECT_EQ(disk.file_size(), size_t{disk.next_free_block()} * 512);
}

TEST_F(TagCreate, UniqueBuildKeepsTheFirstRecordOfEachKey) {
  open_with(200);  // QTY takes 97 values
  // The setting lives outside the table, so it is cleared before the ASSERT on rc can leave the
  // test and carry it into others.
  set_create_unique(true);
  int rc = tag_create(table_, "BYQTY", "QTY");
  set_create_unique(false);
  ASSERT_EQ(rc, 0);
  MdxDisk disk(mdx_path());
  test::DiskTag tag = disk.tag(0);
  EXPECT_TRUE(tag.unique);
  std::vector<test::DiskEntry> entries = disk.walk(tag);
  EXPECT_EQ(entries.size(), 97u);
  size_t dropped = 0;
  // Going on one past the start of each match keeps find from returning the same message again.
  // 200 records less 97 values makes 103 drops.
  for (size_t at = 0; (at = messages_.output().find("Duplicate key not written to index file", at)) != std::string::npos; ++at) ++dropped;
  EXPECT_EQ(dropped, 103u);
  // Record i has QTY (31 i) mod 97: the first record of each value is the one below 97.
  for (const test::DiskEntry& e : entries) EXPECT_LE(e.record, 97u);
}

TEST_F(TagCreate, BuildBringsTheTableBackToItsRecord) {
  open_with(20);
  ASSERT_EQ(vellum_go_to(&table_, 5), 0);
  // The bytes are kept as well as the record number, since the number alone wouldn't show a buffer
  // still holding another record.
  std::vector<uint8_t> record5 = table_.record_buffer;
  ASSERT_EQ(tag_create(table_, "NAMES", "NAME"), 0);
  EXPECT_EQ(table_.current_record, 5);
  EXPECT_EQ(table_.record_buffer, record5);
}

TEST_F(TagCreate, TheFortyEighthTagIsRefused) {
  open_with(1);
  // T0 to T46 take all 47 places. The refusal that follows must leave the file's bytes as they
  // are.
  for (int i = 0; i < 47; ++i) ASSERT_EQ(tag_create(table_, ("T" + std::to_string(i)).c_str(), "NAME"), 0);
  std::vector<uint8_t> before = test::read_file(mdx_path());
  messages_.clear_output();
  EXPECT_EQ(tag_create(table_, "ONEMORE", "NAME"), kMdxSizeError);
  EXPECT_EQ(messages_.output(), "Too many tags in mdx file\n");
  EXPECT_EQ(test::read_file(mdx_path()), before);
  vellum_close(&table_);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_EQ(list_tags(table_).size(), 47u);
}

}  // namespace
}  // namespace quillbox
