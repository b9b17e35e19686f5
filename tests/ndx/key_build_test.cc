// Defining a key file and building it from the records: the checks that
// refuse a definition, the tree a build writes, unique builds, filters.
#include <gtest/gtest.h>

#include <filesystem>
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

// Defines key files over a small table, lets the library build them from the records or from keys
// handed in, and then reads the .ndx file back from disk with NdxDisk to compare its anchor, pages
// and entry order. Each test calls open first, since the table starts unopened; the key file id
// from a define is kept for later builds, searches and closes. Injected write failures check that
// a define or build which can't finish leaves the disk as it was.
class KeyBuild : public ::testing::Test {
 protected:
  // Fields K C(100), NAME C(10), QTY N(6,1), BORN D, NOTE M, OK L, RATE F.
  void open(const std::vector<std::vector<std::string>>& rows, const std::vector<char>& flags = {}) {
    test::TableSpec spec;
    spec.version = 0x83;
    spec.fields = {{"K", 'C', 100}, {"NAME", 'C', 10}, {"QTY", 'N', 6, 1}, {"BORN", 'D', 8},
                   {"NOTE", 'M', 10}, {"OK", 'L', 1}, {"RATE", 'F', 8, 2}};
    // Rows without a flag get a blank, so flags may be shorter than rows; '*' marks a record
    // deleted.
    for (size_t i = 0; i < rows.size(); ++i) {
      spec.records.push_back(test::record(spec, rows[i], i < flags.size() ? flags[i] : ' '));
    }
    std::string path = dir_.path("t.dbf");
    test::write_table(path, spec);
    // The table has a memo field, so it needs a t.dbt beside it: without one, opening prints an
    // error, which would upset the exact output comparisons, and vellum_write is refused. One
    // header block naming block 1 as the next free one is enough.
    std::string memo(512, '\0');
    memo[0] = 1;
    dir_.write("t.dbt", memo);
    ASSERT_EQ(vellum_open(&table_, path.c_str()), 0);
  }
  void TearDown() override { vellum_close(&table_); }

  std::string ndx() const { return dir_.path("t.ndx"); }
  // Walks the tree in the file itself, so the result is the key order on disk and not a position
  // held in memory.
  std::vector<uint32_t> records_in_order() const {
    std::vector<uint32_t> records;
    for (const auto& e : test::NdxDisk(ndx()).walk()) records.push_back(e.record);
    return records;
  }

  test::TempDir dir_;
  vellumData table_;
  KeyFileId id_;
  // As a member it is in place before open runs, so messages printed while opening are caught as
  // well.
  test::FaultInjectingFileServices messages_;
};

// The parts are checked from left to right: NAME+NOPE+NOTE reports the unknown field before it
// reaches the memo field. Blanks around a "+" aren't stripped, so "NAME + QTY" names no known
// field. K alone fills the 100 bytes a key may have, which makes K+NAME (110) and K+BORN (108) too
// long.
TEST_F(KeyBuild, RefusedDefinitionsLeaveNoFile) {
  open({{"a"}});
  struct Case {
    const char* expression;
    int result;
    const char* message;
  } cases[] = {
      {"", kKeyTooShort, "Key length too short"},
      {"   ", kKeyTooShort, "Key length too short"},
      {"+", kKeyTooShort, "Key length too short"},
      {"++ +", kKeyTooShort, "Key length too short"},
      {"NOTE", kFieldNotKeyable, "Can't make memo field part of a key\n"},
      {"NAME+OK", kFieldNotKeyable, "Can't make logical field part of a key\n"},
      {"RATE", kFieldNotKeyable, "Can't make float field part of a key\n"},
      {"NAME+NOPE+NOTE", kUnknownKeyField, "Unknown field specified in key file define\n"},
      {"NAME + QTY", kUnknownKeyField, "Unknown field specified in key file define\n"},
      {"NAME+", 0, ""},  // a "+" at the end names nothing more
      {"K+NAME", kKeyTooLong, "Key length too long"},
      {"K+BORN", kKeyTooLong, "Key length too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    messages_.clear_output();
    // A define refuses a file that already exists, so what an accepted row created must go before
    // the next row.
    std::filesystem::remove(ndx());
    EXPECT_EQ(define_key_file(table_, ndx().c_str(), c.expression, &id_), c.result);
    EXPECT_EQ(messages_.output(), c.message);
    EXPECT_EQ(std::filesystem::exists(ndx()), c.result == 0);
    EXPECT_EQ(table_.index_list.size(), c.result == 0 ? 1u : 0u);
    // Closing takes the key file off index_list again; the size expected for the next row counts
    // from an empty list.
    if (c.result == 0) close_key_file(table_, id_);
  }
  // Starting at 4 characters and adding 5 a round, the loop stops at 489, with NAME named 98
  // times.
  std::string long_expression = "NAME";
  while (long_expression.size() < 488) long_expression += "+NAME";
  EXPECT_EQ(define_key_file(table_, ndx().c_str(), long_expression.c_str()), kKeyTooLong);
}

TEST_F(KeyBuild, AnExistingFileIsLeftAlone) {
  open({{"a"}});
  dir_.write("t.ndx", "keep me");
  EXPECT_EQ(define_key_file(table_, ndx().c_str(), "NAME"), kKeyFileCreateFailed);
  EXPECT_EQ(messages_.output(), "Dos open error 080 for file " + ndx() + " ");
  EXPECT_EQ(dir_.read("t.ndx"), "keep me");
  EXPECT_TRUE(table_.index_list.empty());
}

// A numeric expression gets an 8-byte key of type 1, even for QTY+QTY; mixed with text, QTY counts
// its 6 characters, so NAME+QTY is 10 + 6 = 16. An entry is the key plus 8 bytes, rounded up to a
// multiple of 4: 10 + 8 = 18 becomes 20. Entries of 16 bytes fit 31 times, as 32 would fill all
// 512 bytes and leave no room for the page's count.
TEST_F(KeyBuild, KeyTypeLengthAndPageSize) {
  open({});
  struct Case {
    const char* expression;
    uint16_t type, length, entry, per_page;
  } cases[] = {
      {"NAME", 0, 10, 20, 25}, {"QTY", 1, 8, 16, 31}, {"QTY+QTY", 1, 8, 16, 31},
      {"BORN", 0, 8, 16, 31},  {"NAME+QTY", 0, 16, 24, 21}, {"K", 0, 100, 108, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    std::filesystem::remove(ndx());
    ASSERT_EQ(define_key_file(table_, ndx().c_str(), c.expression, &id_), 0);
    test::NdxDisk disk(ndx());
    // Without records there is only the anchor page: root page 0 means no tree, and the first page
    // to be handed out is 1.
    EXPECT_EQ(disk.file_size(), 512u);
    EXPECT_EQ(disk.anchor().key_type, c.type);
    EXPECT_EQ(disk.anchor().key_length, c.length);
    EXPECT_EQ(disk.anchor().entry_size, c.entry);
    EXPECT_EQ(disk.anchor().keys_per_page, c.per_page);
    EXPECT_EQ(disk.anchor().expression, c.expression);
    EXPECT_EQ(disk.anchor().root_page, 0u);
    EXPECT_EQ(disk.anchor().next_free_page, 1u);
    KeyFileInfo info;
    ASSERT_TRUE(key_file_info(table_, id_, info));
    EXPECT_EQ(info.key_type, c.type ? 'N' : 'C');
    EXPECT_EQ(info.file_size, 512u);
    close_key_file(table_, id_);
  }
}

// K allows four entries a page, so four records just fit and the leaf at page 1 is itself the
// root.
TEST_F(KeyBuild, FourRecordsFillOneLeaf) {
  open({{"1"}, {"2"}, {"3"}, {"4"}});
  ASSERT_EQ(define_key_file(table_, ndx().c_str(), "K", &id_), 0);
  test::NdxDisk disk(ndx());
  EXPECT_EQ(disk.anchor().root_page, 1u);
  EXPECT_EQ(disk.anchor().next_free_page, 2u);
  EXPECT_EQ(disk.file_size(), 1024u);
  EXPECT_EQ(disk.page(1).count, 4u);
}

// In key order the records are 1, 4, 3, 5, 2. The first four fill page 1; the fifth needs a second
// leaf, and the root takes page 2 before that leaf gets page 3. The root's one entry repeats the
// highest key of the left leaf, '4', while the trailing pointer leads to the leaf with '5'.
TEST_F(KeyBuild, FiveRecordsMakeARootOverTwoLeaves) {
  open({{"1"}, {"5"}, {"3"}, {"2"}, {"4"}});
  ASSERT_EQ(define_key_file(table_, ndx().c_str(), "K", &id_), 0);
  test::NdxDisk disk(ndx());
  EXPECT_EQ(disk.anchor().root_page, 2u);
  EXPECT_EQ(disk.anchor().next_free_page, 4u);
  EXPECT_EQ(disk.file_size(), 4u * 512);
  EXPECT_EQ(disk.page(1).count, 4u);
  test::NdxPage root = disk.page(2);
  ASSERT_EQ(root.count, 1u);
  EXPECT_EQ(root.entries[0].key[0], '4');
  EXPECT_EQ(root.entries[0].left, 1u);
  EXPECT_EQ(root.trailing, 3u);
  ASSERT_EQ(disk.page(3).count, 1u);
  EXPECT_EQ(disk.page(3).entries[0].record, 2u);
  EXPECT_EQ(records_in_order(), (std::vector<uint32_t>{1, 4, 3, 5, 2}));
}

TEST_F(KeyBuild, ManyRecordsBuildFullPagesOnEveryLevel) {
  std::vector<std::vector<std::string>> rows;
  // 7919 shares no factor with 500, so the products modulo 500 give each number from 0 to 499
  // once, in scattered order. The keys are therefore distinct, and the strict comparison below can
  // hold. They sort as text: N10 comes before N2.
  for (int i = 0; i < 500; ++i) rows.push_back({"", "N" + std::to_string(i * 7919 % 500)});
  open(rows);
  ASSERT_EQ(define_key_file(table_, ndx().c_str(), "NAME", &id_), 0);
  test::NdxDisk disk(ndx());
  EXPECT_EQ(disk.file_size(), size_t{disk.anchor().next_free_page} * 512);
  std::vector<test::DiskEntry> entries = disk.walk();
  ASSERT_EQ(entries.size(), 500u);
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].key, entries[i].key);
  // Every leaf but the last is full (25 keys).
  std::vector<uint32_t> blocks = disk.blocks();
  size_t full = 0;
  for (uint32_t b : blocks) full += disk.page(b).count == 25 && !disk.page(b).interior();
  // 500 / 25 is 20 leaves; one is taken off for the last and given back because 500 divides
  // evenly, so 20 full leaves are expected.
  EXPECT_EQ(full, 500u / 25 - 1 + (500 % 25 == 0));
  // The table stands again where it stood, and every record is found.
  EXPECT_EQ(table_.current_record, 0);
  // Samples 14 records, 1 to 482. Moving the table by record number must also move the open key
  // file to that record's entry.
  for (int32_t r = 1; r <= 500; r += 37) {
    ASSERT_EQ(vellum_go_to(&table_, r), 0);
    EXPECT_EQ(find_key_file(table_, id_.serial)->found_record, r);
  }
}

TEST_F(KeyBuild, AUniqueBuildKeepsTheFirstRecordOfEachKey) {
  open({{"", "B"}, {"", "A"}, {"", "B"}, {"", "C"}, {"", "A"}});
  set_create_unique(true);
  ASSERT_EQ(define_key_file(table_, ndx().c_str(), "NAME", &id_), 0);
  // The setting is given no table or key file, so it is switched back here; left on, it would
  // apply to later defines too.
  set_create_unique(false);
  EXPECT_EQ(messages_.output(),
            "Duplicate key not written to index file"
            "Duplicate key not written to index file");
  // Records 3 and 5 repeat B and A; each is skipped with a message, and the define still returns
  // 0.
  EXPECT_EQ(records_in_order(), (std::vector<uint32_t>{2, 1, 4}));
  EXPECT_TRUE(test::NdxDisk(ndx()).anchor().unique);
}

TEST_F(KeyBuild, FilteredOutRecordsGetNoEntryDeletedOnesDo) {
  open({{"", "A", "1"}, {"", "B", "2"}, {"", "C", "1"}, {"", "D", "1"}}, {' ', '*', ' ', '*'});
  // Only QTY 1 passes, which drops record 2. Record 4 is deleted but passes, so it keeps its
  // entry.
  set_record_filter(table_, {{FilterCondition::field, "QTY", FilterCondition::equal, FilterCondition::text, "1"}});
  ASSERT_EQ(define_key_file(table_, ndx().c_str(), "NAME", &id_), 0);
  EXPECT_EQ(records_in_order(), (std::vector<uint32_t>{1, 3, 4}));
  set_record_filter(table_, {});
  // The filter counts at build time, so clearing it changes the key file only through this
  // rebuild, which brings record 2 in.
  ASSERT_EQ(build_key_file(table_, id_), 0);
  EXPECT_EQ(records_in_order(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(KeyBuild, ABuildFedByTheClientInKeyOrder) {
  open({});
  ASSERT_EQ(define_key_file(table_, ndx().c_str(), "NAME", &id_), 0);
  std::vector<std::string> keys;
  for (int i = 0; i < 60; ++i) {
    char text[11];
    // Three letters and seven digits fill the 10 bytes of NAME exactly; the eleventh byte of the
    // buffer is for the NUL.
    std::snprintf(text, sizeof text, "KEY%07d", i);
    keys.push_back(text);
    ASSERT_EQ(append_built_entry(table_, id_, keys.back(), i + 1), 0);
  }
  // A refused append doesn't end the build or leave an entry behind: the walk below still finds
  // exactly the 60 keys.
  EXPECT_EQ(append_built_entry(table_, id_, "KEY0000000", 99), kInvalidParameter);  // out of order
  EXPECT_EQ(append_built_entry(table_, id_, "short", 99), kInvalidParameter);
  // Any other operation finishes the tree first.
  EXPECT_EQ(search_key(table_, id_, "KEY0000042", kKeyAtLeast), 43);
  EXPECT_EQ(append_built_entry(table_, id_, "KEY0000099", 99), kInvalidParameter);  // has entries now
  std::vector<test::DiskEntry> entries = test::NdxDisk(ndx()).walk();
  ASSERT_EQ(entries.size(), 60u);
  for (size_t i = 0; i < 60; ++i) EXPECT_EQ(entries[i].key, keys[i]);
}

// A define or build that fails is reported and taken back whole: a key file
// the define made goes again, and a rebuilt one is as it was.
TEST_F(KeyBuild, BuildFailuresReachTheCallerAndAreTakenBack) {
  open({{"", "A"}, {"", "B"}});
  // Placed over messages_ for the rest of the test, so both faults and printed messages go through
  // this object.
  test::FaultInjectingFileServices faults;
  // The define's writes: the anchor, then the build's leaf, anchor, leaf, anchor.
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull, 1);
  EXPECT_EQ(define_key_file(table_, ndx().c_str(), "NAME", &id_), kKeyFileError);
  EXPECT_NE(faults.output().find("Dos write anchor error 039 for file " + ndx()), std::string::npos);
  EXPECT_EQ(vellum_whaterror(&table_), "Defining key file " + ndx() + " failed (code 150); the table and its files are as before");
  EXPECT_TRUE(table_.index_list.empty());
  EXPECT_FALSE(std::filesystem::exists(ndx()));
  // The failed define left no open key file, so id_ names nothing that could be built.
  EXPECT_EQ(build_key_file(table_, id_), kInvalidHandle);

  // The same name can be used again only because the failed define removed its file.
  ASSERT_EQ(define_key_file(table_, ndx().c_str(), "NAME", &id_), 0);
  const std::vector<uint8_t> before = test::read_file(ndx());
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull, 1);
  EXPECT_EQ(build_key_file(table_, id_), kKeyFileError);
  EXPECT_EQ(test::read_file(ndx()), before);
  // A failed change of the file size comes back as its own code, where a failed write is reported
  // as kKeyFileError.
  faults.fail(test::FaultInjectingFileServices::Call::set_file_size, kDiskFull, 1);
  EXPECT_EQ(build_key_file(table_, id_), kDiskFull);
  EXPECT_EQ(test::read_file(ndx()), before);
  EXPECT_EQ(build_key_file(table_, KeyFileId{}), kInvalidHandle);
  ASSERT_EQ(build_key_file(table_, id_), 0);
  EXPECT_EQ(test::NdxDisk(ndx()).walk().size(), 2u);

  // Rebuilt through the index list (reindex): a record the key file lacks
  // (appended while it was closed) goes into the new leaf, then the anchor's
  // write fails; the key file is as it was, without it.
  ASSERT_EQ(close_key_file(table_, id_), 0);
  // With the key file closed, appending this third record can't add its key there.
  test::put_field(table_, "NAME", "C");
  ASSERT_EQ(vellum_write(&table_), 0);
  ASSERT_EQ(open_key_file(table_, ndx().c_str(), &id_), 0);
  // Opening doesn't add the missing key, so this image, lacking C, is what the failed rebuild has
  // to restore.
  const std::vector<uint8_t> stale = test::read_file(ndx());
  faults.fail(test::FaultInjectingFileServices::Call::write, kDiskFull, 2);
  EXPECT_EQ(rebuild_indexes(table_), kKeyFileError);
  EXPECT_EQ(test::read_file(ndx()), stale);
  ASSERT_EQ(rebuild_indexes(table_), 0);
  EXPECT_EQ(test::NdxDisk(ndx()).walk().size(), 3u);
}

}  // namespace
}  // namespace quillbox
