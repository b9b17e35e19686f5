// Searching a key file with each kind of target, character and numeric keys,
// and runs of equal keys that go on across leaves.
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

class KeySearch : public ::testing::Test {
 protected:
  void open(const std::vector<std::vector<std::string>>& rows, const char* expression) {
    test::TableSpec spec;
    spec.fields = {{"NAME", 'C', 12}, {"QTY", 'N', 12, 7}, {"PAD", 'C', 80}};
    for (const auto& row : rows) spec.records.push_back(test::record(spec, row));
    std::string path = dir_.path("t.dbf");
    test::write_table(path, spec);
    ASSERT_EQ(vellum_open(&table_, path.c_str()), 0);
    ASSERT_EQ(define_key_file(table_, dir_.path("t.ndx").c_str(), expression, &id_), 0);
    key_file_ = find_key_file(table_, id_.serial);
  }
  void TearDown() override { vellum_close(&table_); }

  test::TempDir dir_;
  vellumData table_;
  KeyFileId id_;
  KeyFile* key_file_ = nullptr;
  test::FaultInjectingFileServices messages_;
};

TEST_F(KeySearch, TargetsOnCharacterKeys) {
  open({{"SMITH"}, {"JONES"}, {"SMIRNOV"}, {"SMITH"}, {"TAYLOR"}}, "NAME");
  struct Case {
    const char* text;
    int32_t target;
    int32_t result;
  } cases[] = {
      {"SMI", kKeyAtLeast, 3},   {"", kKeyAtLeast, 2},       {"SMITH", kKeyAtLeast, 1},
      {"SMITH", kKeyGreater, 5}, {"TAYLOR", kKeyGreater, 0}, {"ZZZ", kKeyAtLeast, 0},
      {"SMITH", kKeyExact, kKeyExact}, {"SMITS", kKeyExact, -1}, {"ZZZ", kKeyExact, 0},
      {"SMITH", 4, 4},           {"SMITH", 2, -1},            {"TAYLOR", 9, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_key(table_, id_, c.text, c.target), c.result) << c.text << " " << c.target;
  }
}

TEST_F(KeySearch, NumericKeysSearchByValue) {
  open({{"A", "12.5"}, {"B", "-3"}, {"C", "0.1234567"}, {"D", "7"}}, "QTY");
  EXPECT_EQ(search_key(table_, id_, "12.500000", 1), 1);
  EXPECT_EQ(search_key(table_, id_, "no number", kKeyAtLeast), 3);  // reads as 0
  EXPECT_EQ(search_key(table_, id_, "-100", kKeyAtLeast), 2);
  // A value with more than six decimals: its "%f" text reads back as another
  // number, so a text search for its record misses it...
  EXPECT_EQ(search_key(table_, id_, "0.123457", 3), -1);
  // ...while the record layer searches with the value itself: repositioning
  // finds the entry, and an update replaces it instead of adding another.
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  EXPECT_EQ(key_file_->found_record, 3);
  test::put_field(table_, "QTY", "5");
  ASSERT_EQ(vellum_update(&table_), 0);
  std::vector<test::DiskEntry> entries = test::NdxDisk(dir_.path("t.ndx")).walk();
  ASSERT_EQ(entries.size(), 4u);
  std::vector<uint32_t> records;
  for (const auto& e : entries) records.push_back(e.record);
  EXPECT_EQ(records, (std::vector<uint32_t>{2, 3, 4, 1}));
}

TEST_F(KeySearch, ASumOfNumericFieldsIsOneNumber) {
  vellumData other;
  test::TableSpec spec;
  spec.fields = {{"A", 'N', 5}, {"B", 'N', 6, 1}, {"C", 'C', 3}};
  spec.records = {test::record(spec, {"    2", "   1.5", "xyz"})};
  std::string path = dir_.path("sum.dbf");
  test::write_table(path, spec);
  ASSERT_EQ(vellum_open(&other, path.c_str()), 0);
  KeyFileId sum, mixed;
  ASSERT_EQ(define_key_file(other, dir_.path("sum.ndx").c_str(), "A+B", &sum), 0);
  ASSERT_EQ(define_key_file(other, dir_.path("mixed.ndx").c_str(), "A+C", &mixed), 0);
  vellum_close(&other);
  test::NdxDisk sums(dir_.path("sum.ndx"));
  EXPECT_EQ(sums.anchor().key_type, 1u);
  EXPECT_EQ(sums.anchor().key_length, 8u);
  EXPECT_EQ(test::ndx_number(sums.walk()[0].key), 3.5);
  test::NdxDisk chars(dir_.path("mixed.ndx"));
  EXPECT_EQ(chars.anchor().key_type, 0u);
  EXPECT_EQ(chars.walk()[0].key, "    2xyz");
}

// Ten equal keys over leaves of four: every record of the run is found, also
// where its entry lies on a later leaf than the one the search reached.
TEST_F(KeySearch, ARunOfEqualKeysIsFollowedAcrossLeaves) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({"SAME", "", std::string(80, 'p')});
  rows.push_back({"AFTER"});
  open(rows, "NAME+PAD");
  ASSERT_GT(test::NdxDisk(dir_.path("t.ndx")).anchor().next_free_page, 4u);
  std::string same = "SAME" + std::string(8, ' ') + std::string(80, 'p');
  for (int32_t r = 1; r <= 10; ++r) {
    EXPECT_EQ(search_key(table_, id_, same.c_str(), r), r);
    ASSERT_EQ(vellum_go_to(&table_, r), 0);
    EXPECT_EQ(key_file_->found_record, r);
  }
  // Changing one of them removes its own entry, not another record's.
  ASSERT_EQ(vellum_go_to(&table_, 9), 0);
  test::put_field(table_, "NAME", "LATER");
  ASSERT_EQ(vellum_update(&table_), 0);
  std::vector<test::DiskEntry> entries = test::NdxDisk(dir_.path("t.ndx")).walk();
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries[1].record, 9u);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.record == 9; }), 1);
}

TEST_F(KeySearch, AFileWithoutPagesAnswersMinusOne) {
  open({}, "NAME");
  for (int32_t target : {kKeyAtLeast, kKeyGreater, kKeyExact, int32_t{3}}) {
    EXPECT_EQ(search_key(table_, id_, "X", target), -1);
  }
  EXPECT_EQ(next_key(table_, id_), -1);
  EXPECT_EQ(previous_key(table_, id_), -1);
}

TEST_F(KeySearch, StepsOnUpperLevelsGiveBlocks) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"N" + std::to_string(100 + i), "", std::string(80, 'p')});
  open(rows, "NAME+PAD");  // 92-byte keys: 5 keys a page
  test::NdxDisk disk(dir_.path("t.ndx"));
  test::NdxPage root = disk.page(disk.anchor().root_page);
  ASSERT_TRUE(root.interior());
  ASSERT_EQ(search_key(table_, id_, "", kKeyAtLeast), 1);
  // The root stands on its first entry: the next step gives its second child.
  EXPECT_EQ(next_key(table_, id_, 0), static_cast<int32_t>(root.entries.size() > 1 ? root.entries[1].left : root.trailing));
  EXPECT_EQ(next_key(table_, id_, 9), -1);  // no such level
}

}  // namespace
}  // namespace quillbox
