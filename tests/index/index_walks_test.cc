// The walks over every index: resync after a move through one of them,
// rewinding, winding to the end.
#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_file.h"
#include "mdx/tag_search.h"
#include "ndx/key_file.h"
#include "support/indexed_table.h"
#include "support/mdx_disk.h"

namespace quillbox {
namespace {

using test::MdxDisk;

class IndexWalks : public ::testing::Test {
 protected:
  void SetUp() override {
    test::open_indexed_table(dir_, table_, 300);  // several leaves per tag
    disk_entries_.clear();
    MdxDisk disk(dir_.path("people.mdx"));
    for (int t = 0; t < 3; ++t) disk_entries_.push_back(disk.walk(disk.tag(t)));
  }
  void TearDown() override { vellum_close(&table_); }
  // Relies on the .mdx being first in the index list; key files defined later stand behind it.
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }

  test::TempDir dir_;
  vellumData table_;
  // Entry lists by tag number: disk_entries_[t] must belong to mdx().tags[t], as the tests compare
  // the two.
  std::vector<std::vector<test::DiskEntry>> disk_entries_;
};

TEST_F(IndexWalks, RewindPlacesEveryTagBeforeItsFirstEntry) {
  ASSERT_EQ(vellum_go_to(&table_, 150), 0);
  rewind_indexes(table_);
  for (size_t t = 0; t < 3; ++t) {
    IndexTag& tag = *mdx().tags[t];
    mdx().working_tag = &tag;
    EXPECT_EQ(tag_previous(mdx(), tag.leaf), -1) << t;
    // Places the tag anew, so the step forward does not depend on where the failed step back left
    // it.
    ASSERT_EQ(tag_rewind(mdx(), tag), 0);
    EXPECT_EQ(tag_next(mdx(), tag.leaf), static_cast<int32_t>(disk_entries_[t].front().record)) << t;
  }
}

TEST_F(IndexWalks, ToEndPlacesEveryTagBehindItsLastEntry) {
  ASSERT_EQ(vellum_go_to(&table_, 150), 0);
  indexes_to_end(table_);
  for (size_t t = 0; t < 3; ++t) {
    IndexTag& tag = *mdx().tags[t];
    mdx().working_tag = &tag;
    EXPECT_EQ(tag_previous(mdx(), tag.leaf), static_cast<int32_t>(disk_entries_[t].back().record)) << t;
    EXPECT_EQ(tag_next(mdx(), tag.leaf), -1) << t;
    EXPECT_EQ(tag_next(mdx(), tag.leaf), -1) << t;  // and stays there
  }
}

TEST_F(IndexWalks, BothWorkOnATagOfNoEntries) {
  vellum_close(&table_);
  test::TempDir empty;
  test::open_indexed_table(empty, table_, 0);
  rewind_indexes(table_);
  IndexTag& tag = *mdx().tags[0];
  mdx().working_tag = &tag;
  EXPECT_EQ(tag_next(mdx(), tag.leaf), -1);
  indexes_to_end(table_);
  mdx().working_tag = &tag;
  EXPECT_EQ(tag_previous(mdx(), tag.leaf), -1);
}

TEST_F(IndexWalks, ResyncLeavesTheControllingTagOfTheMovedIndexAndFindsTheRest) {
  mdx().controlling_tag = mdx().tags[1].get();
  ASSERT_EQ(vellum_go_to(&table_, 123), 0);
  // No record has number -7, so a tag still showing it afterwards was not searched. Set after the
  // move, which may itself note a record.
  for (auto& tag : mdx().tags) tag->current_recno = -7;
  resync_indexes(table_, 0);
  EXPECT_EQ(mdx().tags[0]->current_recno, 123);
  EXPECT_EQ(mdx().tags[1]->current_recno, -7);
  EXPECT_EQ(mdx().tags[2]->current_recno, 123);
  // Moved through another index, every tag of this one is searched.
  for (auto& tag : mdx().tags) tag->current_recno = -7;
  // The list holds one index, at place 0, so place 5 matches none and even the controlling tag
  // gets 123.
  resync_indexes(table_, 5);
  for (auto& tag : mdx().tags) EXPECT_EQ(tag->current_recno, 123);
}

TEST_F(IndexWalks, KeyFilesTakePartInEveryWalk) {
  KeyFileId id;
  ASSERT_EQ(define_key_file(table_, dir_.path("byqty.ndx").c_str(), "QTY", &id), 0);
  std::vector<TagEntry> built;
  ASSERT_TRUE(key_entries(table_, id, built));
  ASSERT_EQ(built.size(), 300u);

  rewind_indexes(table_);
  EXPECT_EQ(next_key(table_, id, kCurrentLevel), built.front().record);
  indexes_to_end(table_);
  EXPECT_EQ(previous_key(table_, id, kCurrentLevel), built.back().record);
  EXPECT_EQ(next_key(table_, id, kCurrentLevel), -1);

  // Moved through the .mdx, the key file is searched for the record's entry;
  // moved through the key file, it stands on it already.
  ASSERT_EQ(vellum_go_to(&table_, 123), 0);
  KeyFile& key_file = *as_key_file(*table_.index_list[1]);
  key_file.found_record = -7;
  // The key file is at place 1, so it counts as the index moved through and keeps its -7; place 0
  // below names the .mdx instead.
  resync_indexes(table_, 1);
  EXPECT_EQ(key_file.found_record, -7);
  resync_indexes(table_, 0);
  EXPECT_EQ(key_file.found_record, 123);

  // A rebuild must keep the id usable, the record order of the entries and the order of the index
  // list.
  ASSERT_EQ(rebuild_indexes(table_), 0);
  std::vector<TagEntry> rebuilt;
  ASSERT_TRUE(key_entries(table_, id, rebuilt));
  ASSERT_EQ(rebuilt.size(), built.size());
  for (size_t i = 0; i < built.size(); ++i) EXPECT_EQ(rebuilt[i].record, built[i].record) << i;
  EXPECT_EQ(index_files(table_), (std::vector<std::string>{dir_.path("people.mdx"), dir_.path("byqty.ndx")}));
}

TEST_F(IndexWalks, IndexFilesNamesThePlacesOfTheList) {
  EXPECT_EQ(index_files(table_), std::vector<std::string>{dir_.path("people.mdx")});
}

}  // namespace
}  // namespace quillbox
