// Making every tag of a file anew: what lands on disk, what an independent
// reader walks afterwards, and what a rebuild that fails part-way leaves.
#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_file.h"
#include "platform/coding.h"
#include "support/fault_injecting_file_services.h"
#include "support/field_bytes.h"
#include "support/findings.h"
#include "support/indexed_table.h"
#include "support/mdx_disk.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

using test::FaultInjectingFileServices;
using test::MdxDisk;

// The helper leaves an open table of 200 records with the tags NAMES, CITYNAME and BYQTY at
// positions 0, 1 and 2. Tests that compare or alter the file's bytes close the table first and
// open it again when they need it.
class TagRebuild : public ::testing::Test {
 protected:
  void SetUp() override { path_ = test::open_indexed_table(dir_, table_, 200); }
  void TearDown() override { vellum_close(&table_); }
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }
  std::string mdx_path() const { return dir_.path("people.mdx"); }
  // Grows every tag through many appends and updates, so its pages are no
  // longer those a build lays down.
  void churn(int appends) {
    // 37 and 101 share no factor, so the names take 101 values in scattered order before
    // repeating: M0, M37, M74, M10. QTY repeats after 17 appends, which gives long runs of equal
    // keys.
    for (int i = 0; i < appends; ++i) {
      test::put_field(table_, "NAME", "M" + std::to_string(i * 37 % 101));
      test::put_field(table_, "QTY", std::to_string(i % 17));
      ASSERT_EQ(vellum_write(&table_), 0);
    }
  }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
  FaultInjectingFileServices messages_;
};

TEST_F(TagRebuild, TwoTagsOver200RecordsAreMadeAgainFromBlockFour) {
  ASSERT_EQ(tag_delete(table_, "CITYNAME"), 0);
  churn(150);
  // Makes sure the appends really grew the file; otherwise the compact layout checked below would
  // prove little.
  ASSERT_GT(MdxDisk(mdx_path()).next_free_block(), 40u);
  ASSERT_EQ(tag_rebuild_all(table_, 0), 0);
  vellum_close(&table_);

  MdxDisk disk(mdx_path());
  ASSERT_EQ(disk.tag_count(), 2);
  EXPECT_EQ(disk.tag(0).name, "NAMES");
  EXPECT_EQ(disk.tag(0).expression, "NAME");
  EXPECT_EQ(disk.tag(1).name, "BYQTY");
  EXPECT_EQ(disk.tag(1).key_type, 'N');
  EXPECT_EQ(disk.tag(0).header_block, 4u);
  EXPECT_EQ(get_u32(disk.bytes().data() + 4 * 512 + 248), 6u);  // first leaf right behind
  EXPECT_EQ(disk.file_size(), size_t{disk.next_free_block()} * 512);
  // The tags must match the table as it is now, 200 records and the 150 that churn appended.
  for (int t = 0; t < 2; ++t) EXPECT_TRUE(test::holds_the_records(disk, t, path_));
  if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path())); }
}

TEST_F(TagRebuild, UniqueTagsStayUniqueAndTheControllingTagKeepsItsName) {
  set_create_unique(true);
  ASSERT_EQ(tag_create(table_, "ONECITY", "CITY"), 0);
  // The setting is off again before the rebuild, so ONECITY can stay unique only if the rebuild
  // takes that from the tag itself.
  set_create_unique(false);
  mdx().controlling_tag = mdx().tags[2].get();  // BYQTY
  ASSERT_EQ(tag_rebuild_all(table_, 0), 0);
  ASSERT_NE(mdx().controlling_tag, nullptr);
  // Tag names have at most ten characters, so 12 bytes hold one with its terminator. The name is
  // compared rather than the pointer, as a rebuild may replace the tag objects.
  char name[12];
  mdx().controlling_tag->descriptor.name(name);
  EXPECT_STREQ(name, "BYQTY");
  vellum_close(&table_);
  MdxDisk disk(mdx_path());
  EXPECT_TRUE(disk.tag(3).unique);
  EXPECT_EQ(disk.walk(disk.tag(3)).size(), 5u);  // five cities
}

TEST_F(TagRebuild, TheTableStandsWhereItStood) {
  ASSERT_EQ(vellum_go_to(&table_, 17), 0);
  // The field's bytes are kept along with the position, to show that the buffer is back too and
  // not just the record number.
  std::string name = test::field_bytes(table_, "NAME");
  ASSERT_EQ(rebuild_indexes(table_), 0);
  EXPECT_EQ(table_.current_record, 17);
  EXPECT_EQ(test::field_bytes(table_, "NAME"), name);
}

TEST_F(TagRebuild, ARecordThatCantBeReadLeavesTheFileAsItWas) {
  vellum_close(&table_);
  // Read while the table is closed, as is the comparison at the end, so both see the file at rest.
  // The fault is set after the reopen because opening needs reads of its own.
  std::vector<uint8_t> before = test::read_file(mdx_path());
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  // Records come in blocks: the first read is of the records, before any tag is touched.
  messages_.fail(FaultInjectingFileServices::Call::read, kGeneralFailure, 1);
  EXPECT_EQ(rebuild_indexes(table_), kRecordReadFailed);
  EXPECT_NE(messages_.output().find("the tags are left as they were"), std::string::npos);
  vellum_close(&table_);
  EXPECT_EQ(test::read_file(mdx_path()), before);
}

TEST_F(TagRebuild, ATagThatCantBeMadeAgainIsRemovedAndNamed) {
  // The second tag's last step, setting the file's size, fails.
  messages_.fail(FaultInjectingFileServices::Call::set_file_size, kDiskFull, 2);
  // The first call belongs to NAMES, the second to CITYNAME. BYQTY comes after the failure and
  // must still be built, so two sound tags are left.
  EXPECT_EQ(tag_rebuild_all(table_, 0), kMdxSizeError);
  EXPECT_NE(messages_.output().find("Tag CITYNAME could not be rebuilt (code 154) and was removed"),
            std::string::npos);
  vellum_close(&table_);

  MdxDisk disk(mdx_path());
  ASSERT_EQ(disk.tag_count(), 2);
  EXPECT_EQ(disk.tag(0).name, "NAMES");
  EXPECT_EQ(disk.tag(1).name, "BYQTY");
  for (int t = 0; t < 2; ++t) EXPECT_TRUE(test::holds_the_records(disk, t, path_));
  if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path())); }
}

TEST_F(TagRebuild, AFileWithDamagedPagesIsRebuiltFromItsTagTable) {
  vellum_close(&table_);
  // The root of NAMES points at a block far behind the file's end: the open refuses the file.
  std::vector<uint8_t> bytes = test::read_file(mdx_path());
  MdxDisk disk(mdx_path());
  // The tag's header begins with its root block as four bytes. Block 90000 would start at byte
  // 46080000, far beyond what 200 records need.
  put_u32(bytes.data() + size_t{disk.tag(0).header_block} * 512, 90000);
  test::write_file(mdx_path(), bytes);
  // The open itself succeeds; the refused index shows only in the empty list.
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  ASSERT_TRUE(table_.index_list.empty());

  // With nothing in the list, the rebuild has to find the file and read its tag table from disk,
  // then put the index back in the list.
  ASSERT_EQ(rebuild_indexes(table_), 0);
  ASSERT_EQ(table_.index_list.size(), 1u);
  vellum_close(&table_);
  MdxDisk rebuilt(mdx_path());
  ASSERT_EQ(rebuilt.tag_count(), 3);
  for (int t = 0; t < 3; ++t) EXPECT_TRUE(test::holds_the_records(rebuilt, t, path_));
  if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path())); }
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "");
}

TEST_F(TagRebuild, AFileWithATagOfAnotherKeyFormIsLeftAsItWasAndItsPagesStillChecked) {
  vellum_close(&table_);
  // BYQTY now claims dBASE IV's date keys, which this library doesn't build.
  std::vector<uint8_t> bytes = test::read_file(mdx_path());
  // Byte 9 of a tag's header holds its key type. BYQTY is the third tag, hence tag(2).
  bytes[size_t{MdxDisk(mdx_path()).tag(2).header_block} * 512 + 9] = 'D';
  test::write_file(mdx_path(), bytes);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_EQ(rebuild_indexes(table_), kIndexNotKept);
  EXPECT_NE(messages_.output().find("Tag BYQTY keeps keys this library can't build"), std::string::npos);
  vellum_close(&table_);
  // Compared with the altered bytes, not the first ones: the D must still be there, and the other
  // two tags must not have been rebuilt either.
  EXPECT_EQ(test::read_file(mdx_path()), bytes);
  CheckSummary summary = check_table(path_.c_str());
  EXPECT_TRUE(test::sound(summary));
  // Three tags with 200 entries each make 600, so the tag that can't be built is still walked and
  // counted.
  EXPECT_EQ(summary.entries, 3u * 200);
}

// At namespace scope because the handler below captures nothing and has no other place to put what
// it sees.
std::vector<std::string> progress_seen;

TEST_F(TagRebuild, ReportsItsProgressFromStartToEnd) {
  progress_seen.clear();
  set_progress_handler([](const char* what, uint64_t done, uint64_t total) {
    // Keeps just the first and last report of each step, so the test doesn't depend on how often
    // progress is reported in between.
    if (done == 0 || done == total) {
      progress_seen.push_back(std::string(what) + " " + std::to_string(done) + "/" + std::to_string(total));
    }
  });
  ASSERT_EQ(tag_rebuild_all(table_, 0), 0);
  // The handler outlives the test unless it is taken out, and later rebuilds would go on adding to
  // the list.
  set_progress_handler(nullptr);
  // The records are read once for all three tags, and then the tags are built in file order.
  EXPECT_EQ(progress_seen, (std::vector<std::string>{
                               "reading records 0/200", "reading records 200/200",
                               "building tag NAMES 0/200", "building tag NAMES 200/200",
                               "building tag CITYNAME 0/200", "building tag CITYNAME 200/200",
                               "building tag BYQTY 0/200", "building tag BYQTY 200/200"}));
}

TEST_F(TagRebuild, ATableOpenForReadingOnlyIsRefused) {
  // SetUp opened the table for writing, so it is closed before the read-only open. TearDown later
  // calls vellum_close on a table that is closed already.
  vellum_close(&table_);
  ASSERT_EQ(open_table_read_only(table_, path_.c_str()), 0);
  EXPECT_EQ(rebuild_indexes(table_), kAccessDenied);
  EXPECT_EQ(tag_rebuild_all(table_, 0), kAccessDenied);
  close_table_read_only(table_);
}

}  // namespace
}  // namespace quillbox
