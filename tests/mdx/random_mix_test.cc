// A long random mix of appends and key-changing updates over two tags, one
// of them unique, many refused for a duplicate key; every call, refused or
// not, is followed by further updates of the same record. After every write
// and update each tag, walked from its root page on disk, holds exactly one
// entry per record with that record's key, in key order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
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

TEST(RandomMix, EveryTagHoldsEachRecordOnceWithItsKeyInOrder) {
  test::TempDir dir = test::TempDir::in_memory();
  test::TableSpec spec;
  spec.fields = {{"CODE", 'C', 40}, {"GRP", 'N', 6, 1}, {"PAD", 'C', 10}};
  std::string path = dir.path("mix.dbf");
  test::write_table(path, spec);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(production_mdx_create(table), 0);
  set_create_unique(true);
  ASSERT_EQ(tag_create(table, "CODES", "CODE"), 0);  // CODE C(40): 23 keys a page, three levels
  set_create_unique(false);
  ASSERT_EQ(tag_create(table, "GROUPS", "GRP"), 0);

  std::mt19937 random(20240607);
  // Record r's keys as the tags store them, at r - 1.
  std::vector<std::string> codes, groups;
  std::map<std::string, uint32_t> owner;  // code -> record
  struct Keys {
    std::string code, group;
  };
  auto pick = [&] {
    char code[16], group[16];
    std::snprintf(code, sizeof code, "K%05u", static_cast<unsigned>(random() % 2500));
    std::snprintf(group, sizeof group, "%.1f", static_cast<int>(random() % 60) / 2.0 - 10);
    test::put_field(table, "CODE", code);
    test::put_field(table, "GRP", group);
    uint8_t value[8];
    put_f64(value, std::strtod(group, nullptr));
    return Keys{code + std::string(40 - std::strlen(code), ' '),
                std::string(reinterpret_cast<const char*>(value), 8)};
  };
  int steps = 0, refused = 0;
  auto check_tags = [&] {
    ++steps;
    test::MdxDisk disk(dir.path("mix.mdx"));
    ASSERT_TRUE(test::tag_holds(disk, 0, codes)) << "after step " << steps;
    ASSERT_TRUE(test::tag_holds(disk, 1, groups)) << "after step " << steps;
  };
  // Updates the current record with new keys; `done` tells whether it was.
  auto update = [&](bool& done) {
    uint32_t r = static_cast<uint32_t>(table.current_record);
    Keys keys = pick();
    int rc = vellum_update(&table);
    auto holder = owner.find(keys.code);
    done = holder == owner.end() || holder->second == r;
    ASSERT_EQ(rc, done ? 0 : kDuplicateKey) << "after step " << steps;
    if (done) {
      owner.erase(codes[r - 1]);
      owner[keys.code] = r;
      codes[r - 1] = keys.code;
      groups[r - 1] = keys.group;
    } else {
      ++refused;
    }
  };

  for (int op = 0; op < 1500; ++op) {
    bool done = true;
    if (codes.size() < 50 || random() % 10 < 6) {
      Keys keys = pick();
      int rc = vellum_write(&table);
      done = owner.count(keys.code) == 0;
      ASSERT_EQ(rc, done ? 0 : kDuplicateKey) << "after step " << steps;
      if (done) {
        codes.push_back(keys.code);
        groups.push_back(keys.group);
        owner[keys.code] = static_cast<uint32_t>(codes.size());
      } else {
        // The refused record is no record: go on with one that is.
        ++refused;
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(1 + random() % codes.size())), 0);
      }
    } else {
      uint32_t r = 1 + random() % codes.size();
      // Reach the record by number, or by reading on from the one before it.
      if (r > 1 && random() % 2) {
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(r - 1)), 0);
        ASSERT_EQ(vellum_read(&table), 0);
      } else {
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(r)), 0);
      }
      ASSERT_NO_FATAL_FAILURE(update(done));
    }
    ASSERT_NO_FATAL_FAILURE(check_tags());
    // Further updates of the same record, always after a refusal.
    for (int more = done ? random() % 2 : 1 + random() % 2; more > 0; --more) {
      ASSERT_NO_FATAL_FAILURE(update(done));
      ASSERT_NO_FATAL_FAILURE(check_tags());
    }
  }
  EXPECT_GT(refused, 300);
  EXPECT_GT(codes.size(), 600u);
  test::MdxDisk final_disk(dir.path("mix.mdx"));
  test::DiskTag code_tag = final_disk.tag(0);
  test::DiskPage root = final_disk.page(code_tag, code_tag.root_block);
  EXPECT_NE(final_disk.page(code_tag, root.pointers[0]).trailer, 0u) << "three levels";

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
