// Bulk mode's contract: write-through by default; in bulk mode the table's
// files open without it, what is written is in the files for every reader at
// once, and commit points (commit_table, close) flush every file of the
// table once, reporting a flush that fails.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/fault_injecting_file_services.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using Call = test::FaultInjectingFileServices::Call;

// Whether the system writes through the handle's file to the disk at each
// write (O_DSYNC), as its open file description says.
bool writes_through(FileHandle handle) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(handle));
  std::string word;
  while (info >> word) {
    if (word == "flags:") {
      info >> word;
      return (std::stoul(word, nullptr, 8) & O_DSYNC) != 0;
    }
  }
  ADD_FAILURE() << "no flags for handle " << handle;
  return false;
}

class BulkMode : public ::testing::Test {
 protected:
  // A table with a memo file and a production index: the three files a
  // table may have open.
  void SetUp() override {
    path_ = dir_.path("people.dbf");
    std::string problem;
    ASSERT_EQ(create_table(path_.c_str(), {{"ID", 'N', 5, 0}, {"NOTE", 'M', 10, 0}}, problem), 0) << problem;
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
    ASSERT_EQ(production_mdx_create(table), 0);
    ASSERT_EQ(tag_create(table, "ID", "ID"), 0);
    ASSERT_EQ(vellum_close(&table), 0);
  }

  std::vector<FileHandle> handles(const vellumData& table) {
    std::vector<FileHandle> all = {table.table_handle, table.memo_handle};
    for (auto& index : table.index_list) all.push_back(index->file_handle);
    return all;
  }

  void append(vellumData& table, int id) {
    ASSERT_EQ(vellum_setfld(&table, "ID", std::to_string(id).c_str()), 0);
    ASSERT_EQ(vellum_setfld(&table, "NOTE", ("note " + std::to_string(id)).c_str()), 0);
    ASSERT_EQ(vellum_write(&table), 0);
  }

  test::TempDir dir_;
  std::string path_;
};

TEST_F(BulkMode, FilesWriteThroughUnlessBulk) {
  for (bool bulk : {false, true}) {
    vellumData table;
    set_bulk_mode(table, bulk);
    ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
    EXPECT_EQ(bulk_mode(table), bulk);
    std::vector<FileHandle> files = handles(table);
    ASSERT_EQ(files.size(), 3u);
    for (FileHandle handle : files) {
      EXPECT_NE(handle, 0u);
      EXPECT_EQ(writes_through(handle), !bulk) << "bulk " << bulk << ", handle " << handle;
    }
    EXPECT_EQ(vellum_close(&table), 0);
    EXPECT_EQ(bulk_mode(table), bulk) << "kept for the next open";
  }
}

TEST_F(BulkMode, CommitPointsFlushEachFileAndLetOthersIn) {
  test::FaultInjectingFileServices services;
  vellumData table;
  set_bulk_mode(table, true);
  ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
  for (int id = 1; id <= 3; ++id) append(table, id);
  EXPECT_EQ(services.count(Call::reset_buffer), 0);
  // The header in the file counts the load's appends only from the commit
  // point on; the table itself knows them, also past its last record.
  EXPECT_EQ(vellum_go_to(&table, 4), 1);
  EXPECT_EQ(vellum_read(&table), 1);
  EXPECT_EQ(table_layout(table).record_count, 3u);

  // Until a commit point the load keeps the table: other objects' reads and
  // writes wait, then give up having written nothing.
  const uint32_t timeout = change_lock_timeout;
  change_lock_timeout = 50;
  vellumData other;
  ASSERT_EQ(vellum_open(&other, path_.c_str()), 0);
  EXPECT_EQ(vellum_go_to(&other, 1), 1);
  ASSERT_EQ(vellum_setfld(&other, "ID", "9"), 0);
  EXPECT_EQ(vellum_write(&other), kTableBusy);
  EXPECT_NE(std::string(vellum_whaterror(&other)).find("busy"), std::string::npos) << vellum_whaterror(&other);
  EXPECT_EQ(vellum_close(&other), 0);
  change_lock_timeout = timeout;

  EXPECT_EQ(commit_table(table), 0);
  EXPECT_EQ(services.count(Call::reset_buffer), 3) << "table, memo file and index, once each";

  // From the commit point on, another reader sees the records with their
  // memo texts and keys.
  vellumData reader;
  ASSERT_EQ(open_table_read_only(reader, path_.c_str()), 0);
  std::vector<TagEntry> entries;
  ASSERT_TRUE(tag_entries(reader, "ID", entries));
  EXPECT_EQ(entries.size(), 3u);
  ASSERT_EQ(vellum_go_to(&reader, 3), 0);
  char note[64];
  ASSERT_EQ(vellum_getfld(&reader, "NOTE", note), 0);
  EXPECT_STREQ(note, "note 3");
  EXPECT_EQ(close_table_read_only(reader), 0);
  EXPECT_EQ(services.count(Call::reset_buffer), 3) << "a table read writes nothing";
  append(table, 4);
  EXPECT_EQ(vellum_close(&table), 0);
  EXPECT_EQ(services.count(Call::reset_buffer), 6);

  // Without bulk mode each write is on the disk already; close flushes nothing.
  vellumData plain;
  ASSERT_EQ(vellum_open(&plain, path_.c_str()), 0);
  append(plain, 5);
  EXPECT_EQ(vellum_close(&plain), 0);
  EXPECT_EQ(services.count(Call::reset_buffer), 6);
}

TEST_F(BulkMode, AFlushThatFailsIsReported) {
  test::FaultInjectingFileServices services;
  vellumData table;
  EXPECT_EQ(commit_table(table), kInvalidHandle) << "not open";
  set_bulk_mode(table, true);
  ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
  append(table, 1);

  services.fail(Call::reset_buffer, kDiskFull);
  EXPECT_EQ(commit_table(table), kDiskFull);
  EXPECT_NE(std::string(table.error_text).find("Unable to flush"), std::string::npos) << table.error_text;
  EXPECT_EQ(services.count(Call::reset_buffer), 3) << "the other files are flushed all the same";

  services.fail(Call::reset_buffer, kGeneralFailure, 3);  // the table file, flushed last
  EXPECT_EQ(vellum_close(&table), 1);
  EXPECT_NE(std::string(table.error_text).find("people.dbf"), std::string::npos) << table.error_text;
  EXPECT_FALSE(table.is_open()) << "closed all the same";
}

}  // namespace
}  // namespace quillbox
