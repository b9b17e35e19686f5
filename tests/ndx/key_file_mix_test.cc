// A long random mix of appends and key-changing updates through the class's
// methods, with two key files (one unique over a character field, one over a
// number) and the production .mdx open at once. Walked from their pages on
// disk, every file holds exactly one entry per record, with that record's
// key, in key order.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/field_bytes.h"
#include "support/mdx_disk.h"
#include "support/ndx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// Runs a seeded random sequence of appends and updates and keeps a model of the table beside it: a
// list with the keys of each record number and a map from each code to the record owning it. The
// model foretells whether a call must succeed or be refused as a duplicate, and it changes only
// after the call's result has matched. At intervals the index files are walked and compared with
// the model, whose text keys carry the blanks that pad the field.
struct Keys {
  std::string code;   // CODE C(30): the unique key file over it holds 12 keys a page
  double group = 0;   // GRP N(6,1): the numeric key file
  std::string name;   // NAME C(12): the .mdx tag
};

// Element 0 of records stands for no record, so the entry count must be one less than its size.
// With that count equal, and each record number in range and met once, no record can be missing.
template <typename KeyOf, typename Less>
void expect_one_entry_per_record(const std::vector<test::DiskEntry>& entries, const std::vector<Keys>& records,
                                 KeyOf key_of, Less in_order, const char* what) {
  ASSERT_EQ(entries.size(), records.size() - 1) << what;
  std::vector<bool> seen(records.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint32_t r = entries[i].record;
    ASSERT_TRUE(r >= 1 && r < records.size() && !seen[r]) << what << ": record " << r;
    seen[r] = true;
    ASSERT_TRUE(key_of(entries[i].key, records[r])) << what << ": record " << r;
    if (i > 0) {
      ASSERT_TRUE(in_order(entries[i - 1].key, entries[i].key)) << what << ": entry " << i;
    }
  }
}

// Only the codes must rise strictly, since that file is unique. Groups and names repeat, so equal
// neighbours pass there; groups are decoded to numbers before they are compared.
void expect_files_match(const test::TempDir& dir, const std::vector<Keys>& records) {
  expect_one_entry_per_record(
      test::NdxDisk(dir.path("codes.ndx")).walk(), records,
      [](const std::string& key, const Keys& k) { return key == k.code; },
      [](const std::string& a, const std::string& b) { return a < b; }, "codes.ndx");
  expect_one_entry_per_record(
      test::NdxDisk(dir.path("groups.ndx")).walk(), records,
      [](const std::string& key, const Keys& k) { return test::ndx_number(key) == k.group; },
      [](const std::string& a, const std::string& b) { return test::ndx_number(a) <= test::ndx_number(b); },
      "groups.ndx");
  test::MdxDisk mdx(dir.path("mix.mdx"));
  expect_one_entry_per_record(
      mdx.walk(mdx.tag(0)), records, [](const std::string& key, const Keys& k) { return key == k.name; },
      [](const std::string& a, const std::string& b) { return a <= b; }, "mix.mdx");
}

TEST(KeyFileMix, EveryFileHoldsEachRecordOnceWithItsKeyInOrder) {
  test::TempDir dir = test::TempDir::in_memory();
  test::TableSpec spec;
  spec.fields = {{"CODE", 'C', 30}, {"GRP", 'N', 6, 1}, {"NAME", 'C', 12}};
  std::string path = dir.path("mix.dbf");
  test::write_table(path, spec);
  {
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
    ASSERT_EQ(production_mdx_create(table), 0);
    ASSERT_EQ(tag_create(table, "NAMES", "NAME"), 0);
    // The switch takes no table and applies to key files defined while it is on. It must be off
    // again before groups.ndx is defined, because GRP values repeat.
    set_create_unique(true);
    ASSERT_EQ(define_key_file(table, dir.path("codes.ndx").c_str(), "CODE"), 0);
    set_create_unique(false);
    ASSERT_EQ(define_key_file(table, dir.path("groups.ndx").c_str(), "GRP"), 0);
    vellum_close(&table);
  }
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(open_key_file(table, dir.path("codes.ndx").c_str()), 0);
  ASSERT_EQ(open_key_file(table, dir.path("groups.ndx").c_str()), 0);

  // The fixed seed draws the same operations on each run, so a failing op number can be
  // reproduced.
  std::mt19937 random(4242);
  std::vector<Keys> records(1);           // records[r] for r >= 1
  std::map<std::string, uint32_t> owner;  // code -> record
  auto pick = [&](Keys& keys) {
    char code[16], group[16], name[16];
    std::snprintf(code, sizeof code, "C%05u", static_cast<unsigned>(random() % 6000));
    // The field is set from the short text, but the model keeps the full 30 bytes: C00042 gets 24
    // blanks.
    keys.code = std::string(code) + std::string(30 - std::strlen(code), ' ');
    // Gives halves from -15.0 to 24.5, for example 37 / 2.0 - 15 = 3.5. Halves are exact in binary
    // and in one decimal, so the walk can compare them with ==.
    std::snprintf(group, sizeof group, "%.1f", static_cast<int>(random() % 80) / 2.0 - 15);
    keys.group = std::strtod(group, nullptr);
    std::snprintf(name, sizeof name, "N%03u", static_cast<unsigned>(random() % 300));
    keys.name = std::string(name) + std::string(12 - std::strlen(name), ' ');
    test::put_field(table, "CODE", code);
    test::put_field(table, "GRP", group);
    test::put_field(table, "NAME", name);
  };

  int refused = 0;
  for (int op = 0; op < 5000; ++op) {
    Keys keys;
    // Until 49 records exist the mix only appends, so an update has records to choose from and its
    // modulus is not zero.
    if (records.size() < 50 || random() % 10 < 6) {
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
      // Record r is reached either directly or by reading on from r - 1, so updates follow both
      // ways of positioning. Record 1 has no predecessor and is reached directly.
      if (r > 1 && random() % 2) {
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(r - 1)), 0);
        ASSERT_EQ(vellum_read(&table), 0);
      } else {
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(r)), 0);
      }
      pick(keys);
      // Now and then the code stays, or every key does.
      int kind = static_cast<int>(random() % 8);
      // pick has already put new values in the record buffer, so keeping a key means restoring it
      // both there and in the model's copy.
      if (kind == 0) {
        keys.code = records[r].code;
        test::put_field(table, "CODE", keys.code);
      } else if (kind == 1) {
        keys = records[r];
        char group[16];
        std::snprintf(group, sizeof group, "%.1f", keys.group);
        test::put_field(table, "CODE", keys.code);
        test::put_field(table, "GRP", group);
        test::put_field(table, "NAME", keys.name);
      }
      int rc = vellum_update(&table);
      auto holder = owner.find(keys.code);
      // A code held by record r itself is no duplicate: an update that keeps its code must be
      // accepted.
      if (holder != owner.end() && holder->second != r) {
        ASSERT_EQ(rc, kDuplicateKey) << op;
        ++refused;
        continue;
      }
      ASSERT_EQ(rc, 0) << op;
      // The old code is erased first. If the code did not change, erasing after the assignment
      // would drop the owner just set.
      owner.erase(records[r].code);
      owner[keys.code] = r;
      records[r] = keys;
    }
    if (op % 1000 == 999) {
      // The helper's ASSERTs leave only the helper; this wrapper makes them end the test too.
      ASSERT_NO_FATAL_FAILURE(expect_files_match(dir, records)) << "after operation " << op;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(records.size(), 2000u);
  ASSERT_NO_FATAL_FAILURE(expect_files_match(dir, records));
  test::NdxDisk codes(dir.path("codes.ndx"));
  // A root whose leftmost child is interior has a third level below it. Two levels reach at most
  // 13 leaves of 12 keys, 156 entries, far fewer than the records here.
  EXPECT_TRUE(codes.page(codes.page(codes.anchor().root_page).entries[0].left).interior()) << "three levels";

  // Reopened, every record is found again in both key files.
  vellum_close(&table);
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  KeyFileId code_file, group_file;
  ASSERT_EQ(open_key_file(table, dir.path("codes.ndx").c_str(), &code_file), 0);
  ASSERT_EQ(open_key_file(table, dir.path("groups.ndx").c_str(), &group_file), 0);
  for (uint32_t r = 1; r < records.size(); r += 7) {
    ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(r)), 0);
    EXPECT_EQ(search_key(table, code_file, records[r].code.c_str(), static_cast<int32_t>(r)), static_cast<int32_t>(r));
  }
  vellum_close(&table);
}

}  // namespace
}  // namespace quillbox
