// Keeping tags current through write and update: insertions with page
// splits and new roots, unique tags, key changes, and repositioning.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "index/index_list.h"
#include "mdx/mdx_create.h"
#include "mdx/mdx_file.h"
#include "platform/coding.h"
#include "table/record_write.h"
#include "support/field_bytes.h"
#include "support/mdx_disk.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::DiskEntry;
using test::MdxDisk;

std::string number_key(double v) {
  uint8_t bytes[8];
  put_f64(bytes, v);
  return std::string(reinterpret_cast<const char*>(bytes), 8);
}

class TagMaintenance : public ::testing::Test {
 protected:
  // An empty table with the given fields, its production file and tags.
  void make(std::vector<test::FieldSpec> fields, std::vector<std::pair<const char*, const char*>> tags,
            bool unique = false) {
    test::TableSpec spec;
    spec.fields = std::move(fields);
    path_ = dir_.path("t.dbf");
    test::write_table(path_, spec);
    ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
    ASSERT_EQ(production_mdx_create(table_), 0);
    set_create_unique(unique);
    for (auto [name, expression] : tags) ASSERT_EQ(tag_create(table_, name, expression), 0);
    set_create_unique(false);
  }
  void TearDown() override { vellum_close(&table_); }
  int append(const char* field, const std::string& value) {
    test::put_field(table_, field, value);
    return vellum_write(&table_);
  }
  MdxDisk disk() const { return MdxDisk(dir_.path("t.mdx")); }
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
  test::FaultInjectingFileServices messages_;
};

TEST_F(TagMaintenance, TheEightyFifthKeySplitsALeafIntoFortyTwoAndFortyThree) {
  struct Case { int last; uint32_t left_count, right_count; };
  for (Case c : {Case{85, 42, 43}, Case{0, 43, 42}}) {
    SCOPED_TRACE(c.last);
    vellum_close(&table_);
    std::remove(dir_.path("t.mdx").c_str());
    make({{"QTY", 'N', 10}}, {{"BYQTY", "QTY"}});
    for (int i = 1; i <= 84; ++i) ASSERT_EQ(append("QTY", std::to_string(i)), 0);
    test::DiskTag tag = disk().tag(0);
    EXPECT_EQ(tag.root_block, 6u);
    EXPECT_EQ(disk().page(tag, 6).count, 84u);
    ASSERT_EQ(append("QTY", std::to_string(c.last)), 0);

    MdxDisk after = disk();
    tag = after.tag(0);
    // The left part moved to the new block 8, the right part stayed in 6, and
    // the new root at 10 holds the left part's greatest key.
    EXPECT_EQ(tag.root_block, 10u);
    test::DiskPage root = after.page(tag, 10);
    ASSERT_EQ(root.count, 1u);
    EXPECT_EQ(root.pointers[0], 8u);
    EXPECT_EQ(root.trailer, 6u);
    test::DiskPage left = after.page(tag, 8), right = after.page(tag, 6);
    EXPECT_EQ(left.count, c.left_count);
    EXPECT_EQ(right.count, c.right_count);
    EXPECT_EQ(root.keys[0], left.keys.back());
    EXPECT_EQ(root.keys[0], number_key(42));
    EXPECT_EQ(after.walk(tag).size(), 85u);
    EXPECT_EQ(after.file_size(), size_t{after.next_free_block()} * 512);
  }
}

// A split that fails at any of its writes is taken back whole, and so is
// the next one: what the file held is put back each time, not what a change
// taken back had written (the header's bytes are known in memory between
// changes).
TEST_F(TagMaintenance, SplitsFailingOneAfterAnotherAreEachTakenBackWhole) {
  make({{"QTY", 'N', 10}}, {{"BYQTY", "QTY"}});
  for (int i = 1; i <= 84; ++i) ASSERT_EQ(append("QTY", std::to_string(i)), 0);
  const std::vector<uint8_t> table_before = test::read_file(path_);
  const std::vector<uint8_t> mdx_before = test::read_file(dir_.path("t.mdx"));
  for (int nth = 1; nth <= 8; ++nth) {
    {
      test::FaultInjectingFileServices faults;
      faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull, nth);
      if (append("QTY", "85") == 0) break;  // the change had fewer writes
    }
    EXPECT_EQ(test::read_file(path_), table_before) << nth;
    ASSERT_EQ(test::read_file(dir_.path("t.mdx")), mdx_before) << nth;
  }
  ASSERT_EQ(append("QTY", "86"), 0) << vellum_whaterror(&table_);
  EXPECT_EQ(disk().walk(disk().tag(0)).size(), 85u);
}

TEST_F(TagMaintenance, EqualKeysGoBehindAndUniqueTagsRefuseThem) {
  make({{"NAME", 'C', 6}, {"CODE", 'C', 4}}, {{"NAMES", "NAME"}});
  set_create_unique(true);
  ASSERT_EQ(tag_create(table_, "CODES", "CODE"), 0);
  set_create_unique(false);
  test::put_field(table_, "CODE", "A1");
  ASSERT_EQ(append("NAME", "SMITH"), 0);
  test::put_field(table_, "CODE", "A2");
  ASSERT_EQ(append("NAME", "SMITH"), 0);
  std::vector<uint8_t> before = test::read_file(path_);
  test::put_field(table_, "CODE", "A1");  // the unique tag holds it already
  EXPECT_EQ(append("NAME", "JONES"), kDuplicateKey);
  EXPECT_EQ(table_.record_count(), 2u);
  EXPECT_EQ(test::read_file(path_), before);

  MdxDisk d = disk();
  EXPECT_EQ(d.walk(d.tag(0)), (std::vector<DiskEntry>{{1, "SMITH "}, {2, "SMITH "}}));
  EXPECT_EQ(d.walk(d.tag(1)), (std::vector<DiskEntry>{{1, "A1  "}, {2, "A2  "}}));
}

TEST_F(TagMaintenance, UpdateMovesTheRecordsEntryOnly) {
  make({{"NAME", 'C', 6}}, {{"NAMES", "NAME"}});
  for (const char* name : {"SMITH", "SMITH", "SMITH", "ADAMS"}) ASSERT_EQ(append("NAME", name), 0);
  // Record 3 shares its key with 1 and 2: its own entry is the one that moves.
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  test::put_field(table_, "NAME", "BAKER");
  ASSERT_EQ(vellum_update(&table_), 0);
  MdxDisk d = disk();
  EXPECT_EQ(d.walk(d.tag(0)),
            (std::vector<DiskEntry>{{4, "ADAMS "}, {3, "BAKER "}, {1, "SMITH "}, {2, "SMITH "}}));
  // An update that keeps the key leaves the index file as it is.
  std::vector<uint8_t> mdx_before = test::read_file(dir_.path("t.mdx"));
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  ASSERT_EQ(vellum_update(&table_), 0);
  EXPECT_EQ(test::read_file(dir_.path("t.mdx")), mdx_before);
}

TEST_F(TagMaintenance, UpdateRightAfterWriteReplacesTheNewEntry) {
  make({{"NAME", 'C', 6}}, {{"NAMES", "NAME"}});
  ASSERT_EQ(append("NAME", "ADAMS"), 0);
  ASSERT_EQ(append("NAME", "BAKER"), 0);
  test::put_field(table_, "NAME", "COOPER");
  ASSERT_EQ(vellum_update(&table_), 0);
  MdxDisk d = disk();
  EXPECT_EQ(d.walk(d.tag(0)), (std::vector<DiskEntry>{{1, "ADAMS "}, {2, "COOPER"}}));
}

TEST_F(TagMaintenance, UniqueTagRefusesAnUpdateToAKeyItHolds) {
  make({{"CODE", 'C', 4}}, {{"CODES", "CODE"}}, /*unique=*/true);
  ASSERT_EQ(append("CODE", "A1"), 0);
  ASSERT_EQ(append("CODE", "B2"), 0);
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  test::put_field(table_, "CODE", "A1");
  EXPECT_EQ(vellum_update(&table_), kDuplicateKey);
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  EXPECT_EQ(test::field_bytes(table_, "CODE"), "B2  ");
}

// A key that was the greatest of a split leaf stays in the root as a bound
// after its record moves away; the unique tag must still admit it again.
TEST_F(TagMaintenance, AKeyLeftOnlyAsABoundIsFreeAgain) {
  make({{"QTY", 'N', 10}}, {{"BYQTY", "QTY"}}, /*unique=*/true);
  for (int i = 1; i <= 85; ++i) ASSERT_EQ(append("QTY", std::to_string(i)), 0);
  ASSERT_EQ(vellum_go_to(&table_, 42), 0);  // 42 is the root's key
  test::put_field(table_, "QTY", "1000");
  ASSERT_EQ(vellum_update(&table_), 0);
  EXPECT_EQ(append("QTY", "42"), 0);
  MdxDisk d = disk();
  std::vector<DiskEntry> entries = d.walk(d.tag(0));
  ASSERT_EQ(entries.size(), 86u);
  EXPECT_EQ(entries[41], (DiskEntry{86, number_key(42)}));
  EXPECT_EQ(entries.back(), (DiskEntry{42, number_key(1000)}));
}

TEST_F(TagMaintenance, OneByteKeysKeepTheTrailingPointerInsideThePage) {
  make({{"C", 'C', 1}}, {{"LETTER", "C"}});
  std::mt19937 random(7);
  std::vector<DiskEntry> expected;
  for (int i = 1; i <= 1500; ++i) {
    std::string letter(1, static_cast<char>('A' + random() % 3));
    ASSERT_EQ(append("C", letter), 0);
    expected.push_back({static_cast<uint32_t>(i), letter});
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const DiskEntry& a, const DiskEntry& b) { return a.key < b.key; });
  MdxDisk d = disk();
  test::DiskTag tag = d.tag(0);
  EXPECT_EQ(tag.max_keys, 127);
  EXPECT_EQ(d.walk(tag), expected);
}

TEST_F(TagMaintenance, GoToRepositionsEveryTagAndReadOnlyWithAControllingIndex) {
  make({{"NAME", 'C', 6}, {"QTY", 'N', 5}}, {{"NAMES", "NAME"}, {"BYQTY", "QTY"}});
  test::put_field(table_, "QTY", "5");
  for (const char* name : {"CAROL", "ALICE", "BOB"}) ASSERT_EQ(append("NAME", name), 0);
  vellum_close(&table_);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  MultiIndexFile& file = mdx();
  ASSERT_EQ(file.tags.size(), 2u);
  EXPECT_FALSE(has_controlling_index(table_));
  // The only index is a production file without a controlling tag: read
  // leaves the tags alone, go_to finds the record's entry in every tag.
  ASSERT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(file.tags[0]->current_recno, 0);
  EXPECT_EQ(file.tags[1]->current_recno, 0);
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  EXPECT_EQ(file.tags[0]->current_recno, 3);
  EXPECT_EQ(file.tags[1]->current_recno, 3);  // third of three equal keys

  // Repositioning without `all` skips the first tag of a file without a
  // controlling tag, and the whole first file when it has one.
  file.tags[0]->current_recno = file.tags[1]->current_recno = 0;
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  file.tags[0]->current_recno = file.tags[1]->current_recno = 0;
  reposition_indexes(table_, false);
  EXPECT_EQ(file.tags[0]->current_recno, 0);
  EXPECT_EQ(file.tags[1]->current_recno, 2);
  file.tags[1]->current_recno = 0;
  file.controlling_tag = file.tags[0].get();
  EXPECT_TRUE(has_controlling_index(table_));
  reposition_indexes(table_, false);
  EXPECT_EQ(file.tags[1]->current_recno, 0);
  file.controlling_tag = nullptr;
}

TEST_F(TagMaintenance, ReadSkipsTheSecondIndexWhenTheFirstHasNoControllingTag) {
  make({{"NAME", 'C', 6}}, {{"NAMES", "NAME"}});
  ASSERT_EQ(append("NAME", "ALICE"), 0);
  ASSERT_EQ(append("NAME", "BOB"), 0);
  // A second file with a tag: tags are made in the first index of the list.
  ASSERT_EQ(mdx_create(table_, dir_.path("second.mdx").c_str()), 0);
  auto& list = table_.index_list;
  std::swap(list[0], list[1]);
  ASSERT_EQ(tag_create(table_, "SECOND", "NAME"), 0);
  std::swap(list[0], list[1]);
  MultiIndexFile& first = *as_mdx(*list[0]);
  MultiIndexFile& second = *as_mdx(*list[1]);
  second.tags[0]->current_recno = 0;
  first.tags[0]->current_recno = 2;  // a tag build reads its file again: set the position here

  EXPECT_TRUE(has_controlling_index(table_));
  table_.current_record = 0;
  ASSERT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(second.tags[0]->current_recno, 0);
  EXPECT_EQ(first.tags[0]->current_recno, 2);  // as it was
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(second.tags[0]->current_recno, 1);
  EXPECT_EQ(first.tags[0]->current_recno, 1);
}

}  // namespace
}  // namespace quillbox
