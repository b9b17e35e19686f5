// Deleting a tag: the tag table on disk, the tags in memory, the controlling
// tag, and an independent reader's walk of what is left.
#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_file.h"
#include "support/fault_injecting_file_services.h"
#include "support/field_bytes.h"
#include "support/indexed_table.h"
#include "support/mdx_disk.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

using test::MdxDisk;

// The helper leaves an open table of 150 records with the tags NAMES, CITYNAME and BYQTY in that
// order, and the index numbers used in the tests rely on it. TearDown closes the table while the
// fixture's other members still exist.
class TagDelete : public ::testing::Test {
 protected:
  void SetUp() override { path_ = test::open_indexed_table(dir_, table_, 150); }
  void TearDown() override { vellum_close(&table_); }
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }
  std::string mdx_path() const { return dir_.path("people.mdx"); }
  std::vector<std::string> tag_names() {
    std::vector<std::string> names;
    for (const TagInfo& tag : list_tags(table_)) names.push_back(tag.name);
    return names;
  }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
  test::FaultInjectingFileServices messages_;
};

TEST_F(TagDelete, TheFirstOfThreeMovesTheOthersDownAndTheirLinksFollow) {
  // Noted before the delete: the tag's slot moves from second to first, but its header must stay
  // in the same block.
  uint32_t cityname_header = MdxDisk(mdx_path()).tag(1).header_block;
  ASSERT_EQ(tag_delete(table_, "names"), 0);  // any letter case
  EXPECT_EQ(tag_names(), (std::vector<std::string>{"CITYNAME", "BYQTY"}));

  MdxDisk disk(mdx_path());
  ASSERT_EQ(disk.tag_count(), 2);
  EXPECT_EQ(disk.tag(0).name, "CITYNAME");
  EXPECT_EQ(disk.tag(0).header_block, cityname_header);
  EXPECT_EQ(disk.tag(1).name, "BYQTY");
  // Slots are 32 bytes long and the one in front sits at 512, so the first tag's is at 544. Byte
  // 17 of a slot links the next tag and byte 18 the one before, counted from 1, with 0 for none.
  const uint8_t* table = disk.bytes().data() + 544;
  EXPECT_EQ(table[17], 2);       // CITYNAME: next is tag 2
  EXPECT_EQ(table[18], 0);       // and nothing before it
  EXPECT_EQ(table[32 + 17], 0);  // BYQTY: the last
  EXPECT_EQ(table[32 + 18], 1);
  EXPECT_EQ(disk.bytes()[512 + 17], 1);       // the slot in front links tag 1
  // With three tags cut to two, the third slot has to be zeroed, or a stale copy of BYQTY would
  // remain there.
  EXPECT_EQ(std::string(table + 64, table + 96), std::string(32, '\0'));  // the slot left behind
  for (int t = 0; t < 2; ++t) EXPECT_TRUE(test::holds_the_records(disk, t, path_));
  // The independent reader is a second opinion, left out where it isn't installed; the checks
  // above run either way.
  if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path())); }
}

TEST_F(TagDelete, TheTagsLeftAreKeptCurrentAndReopen) {
  ASSERT_EQ(tag_delete(table_, "CITYNAME"), 0);
  test::put_field(table_, "NAME", "AAAA");
  test::put_field(table_, "QTY", "99");
  ASSERT_EQ(vellum_write(&table_), 0);
  // Without this move the update would change the record just written instead of record 7.
  ASSERT_EQ(vellum_go_to(&table_, 7), 0);
  test::put_field(table_, "NAME", "ZZZZ");
  ASSERT_EQ(vellum_update(&table_), 0);
  vellum_close(&table_);

  MdxDisk disk(mdx_path());
  ASSERT_EQ(disk.tag_count(), 2);
  for (int t = 0; t < 2; ++t) EXPECT_TRUE(test::holds_the_records(disk, t, path_));
  if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path())); }
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "");
  EXPECT_EQ(tag_names(), (std::vector<std::string>{"NAMES", "BYQTY"}));
}

TEST_F(TagDelete, TheLastTagLeavesAnEmptyFileThatStaysTheProductionFile) {
  // This order takes the last of three, then the first of two, then the one left.
  for (const char* name : {"BYQTY", "NAMES", "CITYNAME"}) ASSERT_EQ(tag_delete(table_, name), 0);
  EXPECT_TRUE(mdx().tags.empty());
  vellum_close(&table_);

  MdxDisk disk(mdx_path());
  EXPECT_EQ(disk.tag_count(), 0);
  EXPECT_EQ(disk.bytes()[512 + 17], 0);
  EXPECT_EQ(test::read_file(path_)[28], 1);  // the mark and the file agree
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "");
  ASSERT_EQ(table_.index_list.size(), 1u);
  // Going to record 3 fills the buffer, so the write appends a copy of it as record 151, which the
  // tag built below must include.
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  ASSERT_EQ(vellum_write(&table_), 0);  // writes go on with no tag to keep

  // The empty file takes tags again.
  ASSERT_EQ(tag_create(table_, "NAMES", "NAME"), 0);
  vellum_close(&table_);
  EXPECT_TRUE(test::holds_the_records(MdxDisk(mdx_path()), 0, path_));
  if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path())); }
}

TEST_F(TagDelete, TheControllingTagLeavesNoControllingTag) {
  // The list owns the tags and controlling_tag merely points at one of them, so deleting that tag
  // has to clear the pointer or it would dangle.
  mdx().controlling_tag = mdx().tags[1].get();
  ASSERT_EQ(tag_delete(table_, "CITYNAME"), 0);
  EXPECT_EQ(mdx().controlling_tag, nullptr);
  // With no controlling tag a read leaves the production file's tags alone
  // and goes on as before.
  EXPECT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(table_.current_record, 1);
}

TEST_F(TagDelete, AnotherTagStaysControlling) {
  // Comparing the address shows that the tag object itself survives, while its slot on disk moves
  // from third to second.
  IndexTag* byqty = mdx().tags[2].get();
  mdx().controlling_tag = byqty;
  ASSERT_EQ(tag_delete(table_, "NAMES"), 0);
  EXPECT_EQ(mdx().controlling_tag, byqty);
}

TEST_F(TagDelete, AnUnknownNameChangesNothing) {
  std::vector<uint8_t> before = test::read_file(mdx_path());
  EXPECT_EQ(tag_delete(table_, "NOSUCH"), kNoSuchTag);
  EXPECT_EQ(messages_.output(), "Can not find tagname");
  EXPECT_EQ(test::read_file(mdx_path()), before);
  EXPECT_EQ(tag_names().size(), 3u);
}

TEST_F(TagDelete, AFailedDescriptorWriteIsReportedAndStopsFurtherChanges) {
  // Set here, after SetUp, so that the writes that make the table and its tags go through.
  messages_.fail(test::FaultInjectingFileServices::Call::write, kDiskFull);
  EXPECT_EQ(tag_delete(table_, "NAMES"), kMdxDescriptorError);
  EXPECT_NE(messages_.output().find("Dos write mdx descriptor error 039"), std::string::npos);
  // After a failed write the tag table on disk may no longer match the tags in memory, so the file
  // is marked and the next tag_create must not succeed.
  EXPECT_TRUE(mdx().damaged);
  EXPECT_NE(tag_create(table_, "OTHER", "CITY"), 0);
}

// The fixture isn't used because its table is open for writing. This one is made by the same
// helper, closed, and opened again for reading only, which calls for the matching close at the
// end.
TEST(TagDeleteReadOnly, ATableOpenForReadingOnlyIsNotChanged) {
  test::TempDir dir;
  vellumData table;
  std::string path = test::open_indexed_table(dir, table, 10);
  vellum_close(&table);
  std::vector<uint8_t> before = test::read_file(dir.path("people.mdx"));
  ASSERT_EQ(open_table_read_only(table, path.c_str()), 0);
  test::FaultInjectingFileServices messages;
  EXPECT_EQ(tag_delete(table, "NAMES"), kAccessDenied);
  close_table_read_only(table);
  EXPECT_EQ(test::read_file(dir.path("people.mdx")), before);
}

}  // namespace
}  // namespace quillbox
