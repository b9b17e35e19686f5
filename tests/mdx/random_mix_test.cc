// A long random mix of appends and key-changing updates over two tags, one
// of them unique. After every write and update each tag, walked from its root
// page on disk, holds exactly one entry per record with that record's key, in
// key order.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/coding.h"
#include "support/field_bytes.h"
#include "support/mdx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "table/record_write.h"

namespace quillbox {
namespace {

struct Keys {
  std::string code;  // unique tag CODES over CODE C(40): 23 keys a page, three levels
  double group;      // tag GROUPS over GRP N(6,1)
};

double disk_number(const std::string& key) { return get_f64(reinterpret_cast<const uint8_t*>(key.data())); }

// Checks one tag on disk against the records' keys.
void expect_tag_matches(const test::MdxDisk& disk, int tag_index, const std::vector<Keys>& records) {
  test::DiskTag tag = disk.tag(tag_index);
  std::vector<test::DiskEntry> entries = disk.walk(tag);
  ASSERT_EQ(entries.size(), records.size() - 1) << tag.name;
  std::vector<bool> seen(records.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint32_t r = entries[i].record;
    ASSERT_TRUE(r >= 1 && r < records.size() && !seen[r]) << tag.name << " record " << r;
    seen[r] = true;
    if (tag.key_type == 'N') {
      ASSERT_EQ(disk_number(entries[i].key), records[r].group) << "record " << r;
      if (i > 0) { ASSERT_LE(disk_number(entries[i - 1].key), disk_number(entries[i].key)); }
    } else {
      ASSERT_EQ(entries[i].key, records[r].code) << "record " << r;
      if (i > 0) { ASSERT_LT(entries[i - 1].key, entries[i].key); }
    }
  }
}

TEST(RandomMix, EveryTagHoldsEachRecordOnceWithItsKeyInOrder) {
  test::TempDir dir;
  test::TableSpec spec;
  spec.fields = {{"CODE", 'C', 40}, {"GRP", 'N', 6, 1}, {"PAD", 'C', 10}};
  std::string path = dir.path("mix.dbf");
  test::write_table(path, spec);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(production_mdx_create(table), 0);
  set_create_unique(true);
  ASSERT_EQ(tag_create(table, "CODES", "CODE"), 0);
  set_create_unique(false);
  ASSERT_EQ(tag_create(table, "GROUPS", "GRP"), 0);

  std::mt19937 random(20240607);
  std::vector<Keys> records(1);  // records[r] for r >= 1
  std::map<std::string, uint32_t> owner;  // code -> record
  auto pick = [&](Keys& keys) {
    char code[16], group[16];
    std::snprintf(code, sizeof code, "K%05u", static_cast<unsigned>(random() % 4000));
    keys.code = std::string(code) + std::string(40 - std::strlen(code), ' ');
    std::snprintf(group, sizeof group, "%.1f", static_cast<int>(random() % 60) / 2.0 - 10);
    keys.group = std::strtod(group, nullptr);
    test::put_field(table, "CODE", code);
    test::put_field(table, "GRP", group);
  };

  int refused = 0;
  for (int op = 0; op < 3000; ++op) {
    Keys keys;
    bool append = records.size() < 50 || random() % 10 < 6;
    if (append) {
      pick(keys);
      int rc = vellum_write(&table);
      if (owner.count(keys.code)) {
        ASSERT_EQ(rc, kDuplicateKey) << op;
        ++refused;
        continue;
      }
      ASSERT_EQ(rc, 0) << op;
      records.push_back(keys);
      owner[keys.code] = static_cast<uint32_t>(records.size() - 1);
    } else {
      uint32_t r = 1 + random() % (records.size() - 1);
      // Reach the record by number, or by reading on from the one before it.
      if (r > 1 && random() % 2) {
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(r - 1)), 0);
        ASSERT_EQ(vellum_read(&table), 0);
      } else {
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(r)), 0);
      }
      pick(keys);
      int rc = vellum_update(&table);
      auto holder = owner.find(keys.code);
      if (holder != owner.end() && holder->second != r) {
        ASSERT_EQ(rc, kDuplicateKey) << op;
        ++refused;
        continue;
      }
      ASSERT_EQ(rc, 0) << op;
      owner.erase(records[r].code);
      owner[keys.code] = r;
      records[r] = keys;
    }
    test::MdxDisk disk(dir.path("mix.mdx"));
    ASSERT_NO_FATAL_FAILURE(expect_tag_matches(disk, 0, records)) << "after operation " << op;
    ASSERT_NO_FATAL_FAILURE(expect_tag_matches(disk, 1, records)) << "after operation " << op;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(records.size(), 1000u);
  test::MdxDisk final_disk(dir.path("mix.mdx"));
  test::DiskTag codes = final_disk.tag(0);
  test::DiskPage root = final_disk.page(codes, codes.root_block);
  EXPECT_NE(final_disk.page(codes, root.pointers[0]).trailer, 0u) << "three levels";

  // The library's own walk agrees with the pages on disk, also after a reopen.
  vellum_close(&table);
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  test::MdxDisk disk(dir.path("mix.mdx"));
  std::vector<TagEntry> entries;
  ASSERT_TRUE(tag_entries(table, "CODES", entries));
  std::vector<test::DiskEntry> on_disk = disk.walk(disk.tag(0));
  ASSERT_EQ(entries.size(), on_disk.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(static_cast<uint32_t>(entries[i].record), on_disk[i].record);
    EXPECT_EQ(entries[i].key, on_disk[i].key);
  }
  vellum_close(&table);
}

}  // namespace
}  // namespace quillbox
