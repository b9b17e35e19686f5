// An .mdx written by dBASE IV may hold tags whose keys this library does not
// build: numeric keys in dBASE IV's 12-byte decimal form, and date keys (key
// type 'D'). Such a file opens; its other tags are read and followed; every
// write is refused with the tag's name, so no tag is left stale.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_file.h"
#include "platform/coding.h"
#include "support/fault_injecting_file_services.h"
#include "support/mdx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

// dBASE IV's numeric key of a whole number below 100: 0x34 plus the digits in
// front of the point, the digit count times 4 plus 1, then the digits packed
// two to a byte. Only the length matters to the library, which never reads it.
std::string decimal_key(int value) {
  std::string digits = std::to_string(value);
  std::string key(12, '\0');
  key[0] = static_cast<char>(0x34 + digits.size());
  key[1] = static_cast<char>(digits.size() * 4 + 1);
  for (size_t i = 0; i < digits.size(); ++i) key[2 + i / 2] |= static_cast<char>((digits[i] - '0') << (i % 2 ? 0 : 4));
  return key;
}

std::string day_number_key(int day) {
  uint8_t bytes[8];
  put_f64(bytes, 2460000.0 + day);
  return std::string(reinterpret_cast<const char*>(bytes), 8);
}

// Five records; tags NAMES over NAME, BYQTY over QTY, BYDAY over DAY.
class ForeignKeyTags : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    test::TableSpec spec;
    spec.fields = {{"NAME", 'C', 8}, {"QTY", 'N', 3}, {"DAY", 'D', 8}};
    for (int i = 1; i <= 5; ++i) {
      spec.records.push_back(test::record(spec, {"N" + std::to_string(6 - i), std::to_string(i * 10),
                                                 "2024010" + std::to_string(i)}));
    }
    path_ = dir_.path("t.dbf");
    test::write_table(path_, spec);
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
    ASSERT_EQ(production_mdx_create(table), 0);
    for (auto [name, expression] : {std::pair{"NAMES", "NAME"}, {"BYQTY", "QTY"}, {"BYDAY", "DAY"}}) {
      ASSERT_EQ(tag_create(table, name, expression), 0);
    }
    vellum_close(&table);
  }
  void TearDown() override { vellum_close(&table_); }

  // Rewrites the tag's header and its one leaf in dBASE IV's form of keys.
  void convert(int tag_index, char key_type, uint16_t key_length, const std::function<std::string(int)>& key) {
    std::vector<uint8_t> bytes = test::read_file(mdx_path());
    test::MdxDisk disk(mdx_path());
    test::DiskTag tag = disk.tag(tag_index);
    test::DiskPage leaf = disk.page(tag, tag.root_block);
    ASSERT_EQ(leaf.trailer, 0u);
    uint16_t item = static_cast<uint16_t>((key_length + 3) / 4 * 4 + 4);
    bytes[544 + 32 * tag_index + 20] = static_cast<uint8_t>(key_type);
    uint8_t* header = bytes.data() + size_t{tag.header_block} * 512;
    header[9] = static_cast<uint8_t>(key_type);
    put_u16(header + 12, key_length);
    put_u16(header + 14, static_cast<uint16_t>((1024 - 8) / item));
    put_u16(header + 18, item);
    uint8_t* page = bytes.data() + size_t{tag.root_block} * 512;
    std::fill(page + 8, page + 1024, 0);
    for (uint32_t i = 0; i < leaf.count; ++i) {
      uint8_t* entry = page + 8 + i * item;
      put_u32(entry, leaf.pointers[i]);
      std::string k = key(static_cast<int>(leaf.pointers[i]));
      std::copy(k.begin(), k.end(), entry + 4);
    }
    test::write_file(mdx_path(), bytes);
  }
  std::string mdx_path() const { return dir_.path("t.mdx"); }
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
  test::FaultInjectingFileServices messages_;
};

TEST_P(ForeignKeyTags, FileOpensOtherTagsFollowAndWritesAreRefusedNamingTheTag) {
  std::string foreign = GetParam();
  if (foreign == "BYQTY") {
    ASSERT_NO_FATAL_FAILURE(convert(1, 'N', 12, [](int record) { return decimal_key(record * 10); }));
  } else {
    ASSERT_NO_FATAL_FAILURE(convert(2, 'D', 8, day_number_key));
  }
  std::vector<uint8_t> table_before = test::read_file(path_), mdx_before = test::read_file(mdx_path());

  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "");
  ASSERT_EQ(table_.index_list.size(), 1u);
  ASSERT_EQ(mdx().tags.size(), 3u);

  // The tags this library builds follow the moves.
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  EXPECT_EQ(mdx().tags[0]->current_recno, 2);
  std::vector<TagEntry> entries;
  ASSERT_TRUE(tag_entries(table_, "NAMES", entries));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries.front().record, 5);
  ASSERT_TRUE(tag_entries(table_, foreign.c_str(), entries));
  ASSERT_EQ(entries.size(), 5u);  // read as stored
  EXPECT_EQ(entries.front().key, foreign == "BYQTY" ? decimal_key(10) : day_number_key(1));

  // Writes are refused before anything is written.
  ASSERT_EQ(vellum_setfld(&table_, "NAME", "ZED"), 0);
  EXPECT_EQ(vellum_update(&table_), 1);
  std::string expected = "Index tag " + foreign + " of " + mdx_path() +
                         " keeps keys this library can't build; record not written";
  EXPECT_EQ(vellum_whaterror(&table_), expected);
  EXPECT_EQ(vellum_write(&table_), 1);
  EXPECT_EQ(vellum_whaterror(&table_), expected);
  EXPECT_EQ(table_.record_count(), 5u);
  vellum_close(&table_);
  EXPECT_EQ(test::read_file(mdx_path()), mdx_before);
  std::vector<uint8_t> table_after = test::read_file(path_);
  EXPECT_EQ(table_after.size(), table_before.size());
  EXPECT_TRUE(std::equal(table_before.begin() + 32, table_before.end(), table_after.begin() + 32))
      << "only the header may change";
  if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(mdx_path())); }
}

INSTANTIATE_TEST_SUITE_P(Tags, ForeignKeyTags, ::testing::Values("BYQTY", "BYDAY"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace quillbox
