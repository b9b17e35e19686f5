// Inserting into and removing from a key file: the first page, splits with
// their block layout, new roots, equal keys, unique key files.
#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "ndx/key_file.h"
#include "support/fault_injecting_file_services.h"
#include "support/field_bytes.h"
#include "support/ndx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// A table whose key K is 100 bytes wide: 4 keys a page.
class KeyInsert : public ::testing::Test {
 protected:
  // define_key_file needs the open table. It fills id_ and leaves the new key file open, so the
  // tests can append and search without opening it.
  void SetUp() override {
    test::TableSpec spec;
    spec.fields = {{"K", 'C', 100}, {"N", 'N', 8, 2}};
    path_ = dir_.path("t.dbf");
    test::write_table(path_, spec);
    ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
    ASSERT_EQ(define_key_file(table_, ndx_path().c_str(), "K", &id_), 0);
  }
  void TearDown() override { vellum_close(&table_); }

  std::string ndx_path() const { return dir_.path("t.ndx"); }
  // Pads to the full key width, which insert_key and insert_entry are given here, while fields and
  // searches take the short text. The text must not exceed 100 characters, or the unsigned
  // subtraction wraps.
  std::string key(const std::string& text) const { return text + std::string(100 - text.size(), ' '); }
  // Goes through the table, so the key file gains its entry as part of vellum_write and record
  // numbers follow the order of the calls.
  void append(const std::string& k) {
    test::put_field(table_, "K", k);
    ASSERT_EQ(vellum_write(&table_), 0);
  }
  // The keys of a page on disk, by their first byte.
  std::string keys_of(const test::NdxPage& page) {
    std::string out;
    for (const auto& e : page.entries) out += e.key[0];
    return out;
  }

  test::TempDir dir_ = test::TempDir::in_memory();
  std::string path_;
  vellumData table_;
  KeyFileId id_;
  test::FaultInjectingFileServices messages_;
};

TEST_F(KeyInsert, FirstInsertionMakesBlock1TheRoot) {
  test::NdxDisk empty(ndx_path());
  // A newly defined file over an empty table is the 512-byte anchor alone: root 0 stands for no
  // page, and block 1 is the first to be handed out.
  EXPECT_EQ(empty.file_size(), 512u);
  EXPECT_EQ(empty.anchor().root_page, 0u);
  EXPECT_EQ(empty.anchor().next_free_page, 1u);
  EXPECT_EQ(empty.anchor().keys_per_page, 4u);
  append("A");
  test::NdxDisk disk(ndx_path());
  EXPECT_EQ(disk.anchor().root_page, 1u);
  EXPECT_EQ(disk.anchor().next_free_page, 2u);
  EXPECT_EQ(keys_of(disk.page(1)), "A");
}

// The full leaf 1234 is cut in the middle. Block 1 keeps 12, new block 2 takes 34 and the new 5,
// and the new root goes to block 3. The root's key 2 repeats the last key of its left page, which
// stays in the leaf as well.
TEST_F(KeyInsert, SplitWithTheNewKeyInTheUpperHalf) {
  for (const char* k : {"1", "2", "3", "4"}) append(k);
  append("5");
  test::NdxDisk disk(ndx_path());
  EXPECT_EQ(disk.anchor().root_page, 3u);
  EXPECT_EQ(disk.anchor().next_free_page, 4u);
  EXPECT_EQ(keys_of(disk.page(1)), "12");
  EXPECT_EQ(keys_of(disk.page(2)), "345");
  test::NdxPage root = disk.page(3);
  EXPECT_EQ(keys_of(root), "2");
  EXPECT_EQ(root.entries[0].left, 1u);
  EXPECT_EQ(root.trailing, 2u);
}

// The half that receives the new key moves to the new block, whichever half it is. Here 0 joins 12
// in block 2 while 34 stays in block 1, so the root leads left to the higher block number. Block
// order is therefore not key order.
TEST_F(KeyInsert, SplitWithTheNewKeyInTheLowerHalf) {
  for (const char* k : {"1", "2", "3", "4"}) append(k);
  append("0");
  test::NdxDisk disk(ndx_path());
  EXPECT_EQ(disk.anchor().root_page, 3u);
  EXPECT_EQ(disk.anchor().next_free_page, 4u);
  EXPECT_EQ(keys_of(disk.page(1)), "34");
  EXPECT_EQ(keys_of(disk.page(2)), "012");
  test::NdxPage root = disk.page(3);
  EXPECT_EQ(keys_of(root), "2");
  EXPECT_EQ(root.entries[0].left, 2u);
  EXPECT_EQ(root.trailing, 1u);
}

TEST_F(KeyInsert, SplitsPassUpToANewRootAndStepsWalkEveryKey) {
  // 36 different keys with 4 to a page: two levels reach at most 5 leaves, 20 keys, so a split
  // must also pass through an interior page. Record numbers follow this string, so M is record 1.
  std::string order = "MHTBKQWADFJLNPRSUVXYZ0123456789CEGIO";
  for (char c : order) append(std::string(1, c));
  test::NdxDisk disk(ndx_path());
  std::vector<test::DiskEntry> entries = disk.walk();
  ASSERT_EQ(entries.size(), order.size());
  std::string sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].key[0], sorted[i]);
    EXPECT_EQ(order[entries[i].record - 1], sorted[i]);
  }
  EXPECT_FALSE(disk.page(disk.anchor().root_page).entries.empty());
  // Stepping from the first entry to the last and back meets every record.
  ASSERT_EQ(search_key(table_, id_, "", kKeyAtLeast), static_cast<int32_t>(entries[0].record));
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(next_key(table_, id_), static_cast<int32_t>(entries[i].record));
  // Stepping past the last entry gives -1 however often it is repeated. The position then lies
  // behind the last entry, so the first step back returns that entry and not the one before it.
  EXPECT_EQ(next_key(table_, id_), -1);
  EXPECT_EQ(next_key(table_, id_), -1);
  for (size_t i = entries.size(); i-- > 0;) EXPECT_EQ(previous_key(table_, id_), static_cast<int32_t>(entries[i].record));
  EXPECT_EQ(previous_key(table_, id_), -1);
  EXPECT_EQ(previous_key(table_, id_), -1);
}

TEST_F(KeyInsert, AnEqualKeyGoesBehindTheEqualKeysOfItsLeaf) {
  for (const char* k : {"B", "A", "B", "C"}) append(k);
  std::string b = key("B");
  // The appends fill the leaf with records 2, 1, 3, 4, so this fifth entry also splits it, and
  // record 9 must still follow 1 and 3. The table has no record 9: insert_key works on the key
  // file alone.
  ASSERT_EQ(insert_key(table_, id_, b, 9), 0);
  test::NdxDisk disk(ndx_path());
  std::vector<test::DiskEntry> entries = disk.walk();
  std::vector<uint32_t> records;
  for (const auto& e : entries) records.push_back(e.record);
  EXPECT_EQ(records, (std::vector<uint32_t>{2, 1, 3, 9, 4}));
}

TEST_F(KeyInsert, AUniqueKeyFileRefusesAKeyItHolds) {
  // The fixture's table is closed before its file is rewritten with a narrower K and four records.
  // id_ is then reused for the new key file, which takes its entries from those records.
  vellum_close(&table_);
  test::TableSpec spec;
  spec.fields = {{"K", 'C', 10}};
  for (const char* k : {"A", "B", "C", "D"}) spec.records.push_back(test::record(spec, {k}));
  test::write_table(path_, spec);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  set_create_unique(true);
  ASSERT_EQ(define_key_file(table_, dir_.path("u.ndx").c_str(), "K", &id_), 0);
  set_create_unique(false);
  // Tries the first key, an inner one and the last. Record 7 is new to the file, so the equal key
  // alone causes the refusal.
  for (const char* k : {"A", "C", "D"}) {
    messages_.clear_output();
    EXPECT_EQ(insert_key(table_, id_, k + std::string(9, ' '), 7), kDuplicateKey);
    EXPECT_EQ(messages_.output(), "Would add duplicate");
  }
  // Through the class: the append is refused before anything is written.
  uint32_t count = table_.record_count();
  test::put_field(table_, "K", "B");
  EXPECT_EQ(vellum_write(&table_), kDuplicateKey);
  EXPECT_EQ(table_.record_count(), count);
  EXPECT_EQ(test::NdxDisk(dir_.path("u.ndx")).walk().size(), 4u);
}

TEST_F(KeyInsert, DeletingTheOnlyEntryLeavesAnEmptyRootLeaf) {
  append("A");
  // delete_current_key removes the entry the key file stands on, so a search has to come first. It
  // leaves the table's record in place, which is why the B appended below becomes record 2.
  ASSERT_EQ(search_key(table_, id_, "A", kKeyAtLeast), 1);
  ASSERT_EQ(delete_current_key(table_, id_), 0);
  EXPECT_EQ(test::NdxDisk(ndx_path()).page(1).count, 0u);
  for (int32_t target : {kKeyAtLeast, kKeyGreater, kKeyExact, int32_t{1}}) {
    // An empty file answers 0 for the three search modes and for a record number alike, unlike the
    // -1 that stepping past an end gives.
    EXPECT_EQ(search_key(table_, id_, "A", target), 0) << target;
  }
  // Nothing stands on an entry now: nothing more is removed.
  EXPECT_EQ(delete_current_key(table_, id_), kInvalidParameter);
  append("B");
  EXPECT_EQ(search_key(table_, id_, "", kKeyAtLeast), 2);
}

TEST_F(KeyInsert, InsertEntryMakesTheFirstPageAndNewRoots) {
  std::string a = key("A"), m = key("M");
  // Without pages: the root leaf.
  ASSERT_EQ(insert_entry(table_, id_, kCurrentLevel, a, 0, 0, 5), 0);
  // A new root over it, leading left to block 1 and right to block 1 as well.
  ASSERT_EQ(insert_entry(table_, id_, kCurrentLevel, m, 1, 0, 1), 0);
  test::NdxDisk disk(ndx_path());
  EXPECT_EQ(disk.anchor().root_page, 2u);
  test::NdxPage root = disk.page(2);
  ASSERT_EQ(root.count, 1u);
  EXPECT_EQ(root.entries[0].left, 1u);
  EXPECT_EQ(root.trailing, 1u);
  // insert_entry links the blocks it is told to, even the same one on both sides, so order in the
  // tree is its caller's concern. It does check that the level exists and that the key has the
  // full width, without padding a short one.
  EXPECT_EQ(insert_entry(table_, id_, 5, a, 0, 0, 1), kInvalidParameter);  // no such level
  EXPECT_EQ(insert_entry(table_, id_, 0, "short", 0, 0, 1), kInvalidParameter);
}

TEST_F(KeyInsert, FailedPageWritesReachTheCaller) {
  for (const char* k : {"1", "2", "3"}) append(k);
  test::FaultInjectingFileServices faults;
  // The append's writes: memo none, the record, then the key file's page,
  // the end-of-file marker and the header.
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull, 2);
  test::put_field(table_, "K", "4");
  // Taken after the field is set, which changes only the record buffer, so both files must return
  // to exactly these bytes once the append has failed.
  const std::string table_before = dir_.read("t.dbf"), ndx_before = dir_.read("t.ndx");
  // The table's method reports its own code, and the key file's 150 appears only inside the error
  // text. The key file methods called below return kKeyFileError directly.
  EXPECT_EQ(vellum_write(&table_), kIndexWriteFailed);
  EXPECT_EQ(vellum_whaterror(&table_), "Updating key file " + ndx_path() + " failed (code 150)" +
                                           "; the table and its files are as before");
  EXPECT_EQ(table_.record_count(), 3u);  // the record is taken back
  EXPECT_EQ(dir_.read("t.dbf"), table_before);
  EXPECT_EQ(dir_.read("t.ndx"), ndx_before);
  EXPECT_NE(faults.output().find("Dos write page error 039 for file"), std::string::npos);
  // The fault strikes once, and the buffer still holds 4, so repeating the call is enough. This
  // fills the leaf, which makes the next insertion split it.
  ASSERT_EQ(vellum_write(&table_), 0);  // the same object, the disk working again
  // A split: two pages, the anchor, the new root; the anchor's write fails.
  faults.clear_output();
  // Writes are counted from 1: the two leaf pages are 1 and 2, the anchor is 3. Without a count,
  // as below, the next write fails.
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull, 3);
  EXPECT_EQ(insert_key(table_, id_, key("5"), 5), kKeyFileError);
  EXPECT_NE(faults.output().find("Dos write anchor error 039 for file"), std::string::npos);
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull);
  EXPECT_EQ(write_anchor(table_, id_), kKeyFileError);
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull);
  EXPECT_EQ(write_key_page(table_, id_), kKeyFileError);
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull);
  // The search writes nothing, so the fault set before it still waits for the write of the
  // deletion.
  ASSERT_EQ(search_key(table_, id_, "1", kKeyAtLeast), 1);
  EXPECT_EQ(delete_current_key(table_, id_), kKeyFileError);
}

}  // namespace
}  // namespace quillbox
