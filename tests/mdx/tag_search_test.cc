// Searching a tag and stepping through it, called directly: search texts
// empty, longer and shorter than the key, a key past every key, a numeric key
// over two fields, a tag without a page, a leaf emptied by removals, and the
// removal of a tag's only entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_file.h"
#include "mdx/tag_insert.h"
#include "mdx/tag_search.h"
#include "platform/coding.h"
#include "support/fault_injecting_file_services.h"
#include "support/mdx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::MdxDisk;

std::string key_name(int k) {
  char text[8];
  std::snprintf(text, sizeof text, "K%03d  ", k);
  return text;
}

class TagSearch : public ::testing::Test {
 protected:
  // A table of the given records (each a value per field) and one tag over
  // `expression`.
  void make(const std::vector<test::FieldSpec>& fields, const std::vector<std::vector<std::string>>& records,
            const char* expression) {
    test::TableSpec spec;
    spec.fields = fields;
    for (const auto& values : records) spec.records.push_back(test::record(spec, values));
    test::write_table(dir_.path("t.dbf"), spec);
    ASSERT_EQ(vellum_open(&table_, dir_.path("t.dbf").c_str()), 0);
    ASSERT_EQ(production_mdx_create(table_), 0);
    ASSERT_EQ(tag_create(table_, "T", expression), 0);
  }
  // NAME C(6) over 200 records: record r holds key K<(r - 1) * 37 mod 200>.
  // Keys of 6 bytes make leaves of 84, 84 and 32 entries under a root.
  void make_names() {
    std::vector<std::vector<std::string>> records;
    for (int r = 1; r <= 200; ++r) records.push_back({key_name((r - 1) * 37 % 200)});
    make({{"NAME", 'C', 6}}, records, "NAME");
  }
  static int32_t record_of_name(int k) {
    for (int r = 1; r <= 200; ++r) {
      if ((r - 1) * 37 % 200 == k) return r;
    }
    return 0;
  }
  void TearDown() override { vellum_close(&table_); }
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }
  IndexTag& tag() { return *mdx().tags.front(); }
  std::string current_key() { return std::string(reinterpret_cast<char*>(tag().current_key), tag().key_length()); }
  int32_t search(const char* text, int32_t mode) { return tag_search(mdx(), tag(), text, tag().root.get(), mode); }
  MdxDisk disk() const { return MdxDisk(dir_.path("t.mdx")); }

  test::TempDir dir_;
  vellumData table_;
  test::FaultInjectingFileServices messages_;
};

TEST_F(TagSearch, TextsEmptyLongerAndShorterThanTheKey) {
  make_names();
  ASSERT_NE(tag().root->child, nullptr);  // two levels
  struct Case {
    const char* text;
    int found;        // key number the search stands on; -1: behind the last entry
    bool equal;       // an exact search finds the key
  };
  for (Case c : {Case{"", 0, true},               // every level's first entry
                 Case{"K050  XYZ", 50, true},     // compares the key's 6 bytes
                 Case{"K05", 50, true},           // the first key it begins
                 Case{"K0505", 51, false},        // "K050 " is less, "K051 " not
                 Case{"K199 !", -1, false}}) {    // past every key
    SCOPED_TRACE(c.text);
    int32_t record = c.found < 0 ? 0 : record_of_name(c.found);
    EXPECT_EQ(search(c.text, 0), record);
    if (c.found >= 0) { EXPECT_EQ(current_key(), key_name(c.found)); }
    // An exact search that finds its key leaves the current key alone.
    std::memset(tag().current_key, 'x', tag().key_length());
    EXPECT_EQ(search(c.text, kExactMatch), c.equal ? kExactMatch : record);
    if (c.equal) { EXPECT_EQ(current_key(), "xxxxxx"); }
  }
}

TEST_F(TagSearch, AKeyPastEveryKeyStandsBehindTheLastEntryWhereAnInsertGoes) {
  make_names();
  EXPECT_EQ(search("ZZZ", 0), 0);
  std::vector<uint32_t> leaves = disk().leaves(disk().tag(0));
  EXPECT_EQ(tag().leaf->block, leaves.back());
  EXPECT_EQ(tag().leaf->entry, 33u);  // behind the 32 entries of the last leaf
  EXPECT_EQ(tag_next(mdx(), tag().leaf), -1);

  const uint8_t key[] = "ZZZ   ";
  mdx().working_tag = &tag();
  ASSERT_EQ(tag_insert(mdx(), key, 201), 0);
  MdxDisk after = disk();
  test::DiskPage last = after.page(after.tag(0), leaves.back());
  ASSERT_EQ(last.count, 33u);
  EXPECT_EQ(last.pointers.back(), 201u);
  EXPECT_EQ(last.keys.back(), "ZZZ   ");
}

TEST_F(TagSearch, ANumericKeyOverTwoFieldsIsTheirSum) {
  make({{"A", 'N', 4}, {"B", 'N', 4, 1}}, {{"1", "1.5"}, {"12", "30"}, {"50", "50.0"}}, "A+B");
  EXPECT_EQ(search("42.000000", kExactMatch), kExactMatch);
  EXPECT_EQ(search("42", 0), 2);
  EXPECT_EQ(search("42.5", 0), 3);
  std::vector<test::DiskEntry> entries = disk().walk(disk().tag(0));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(get_f64(reinterpret_cast<const uint8_t*>(entries[0].key.data())), 2.5);
  EXPECT_EQ(get_f64(reinterpret_cast<const uint8_t*>(entries[1].key.data())), 42.0);
}

TEST_F(TagSearch, TheFirstInsertionIntoATagWithoutAPageTakesTheNextFreeBlock) {
  make({{"NAME", 'C', 6}}, {}, "NAME");
  vellum_close(&table_);
  // A tag whose root_block is 0, as another program may leave it.
  std::vector<uint8_t> bytes = test::read_file(dir_.path("t.mdx"));
  uint32_t header_block = disk().tag(0).header_block, next_free = disk().next_free_block();
  put_u32(bytes.data() + size_t{header_block} * 512, 0);
  test::write_file(dir_.path("t.mdx"), bytes);
  ASSERT_EQ(vellum_open(&table_, dir_.path("t.dbf").c_str()), 0);
  ASSERT_EQ(tag().root, nullptr);
  EXPECT_EQ(search("", 0), -1);

  ASSERT_EQ(vellum_setfld(&table_, "NAME", "ADAMS"), 0);
  ASSERT_EQ(vellum_write(&table_), 0);
  MdxDisk after = disk();
  EXPECT_EQ(after.tag(0).root_block, next_free);
  EXPECT_EQ(after.next_free_block(), next_free + 2);
  EXPECT_EQ(after.walk(after.tag(0)), (std::vector<test::DiskEntry>{{1, "ADAMS "}}));
  EXPECT_EQ(search("ADAMS", kExactMatch), kExactMatch);
}

// Removals never merge pages: a leaf may be left empty under its bound in the
// root. Searches and steps pass over it to the following leaf, whose first
// entry is the first key not less than the text (the step into it gives no
// record of its own).
TEST_F(TagSearch, SearchesAndStepsPassOverALeafEmptiedByRemovals) {
  make_names();
  std::vector<uint32_t> leaves = disk().leaves(disk().tag(0));
  ASSERT_EQ(leaves.size(), 3u);
  // The middle leaf holds K084 to K167; those records move past every key.
  for (int k = 84; k <= 167; ++k) {
    ASSERT_EQ(vellum_go_to(&table_, record_of_name(k)), 0);
    ASSERT_EQ(vellum_setfld(&table_, "NAME", ("Z" + key_name(k).substr(1)).c_str()), 0);
    ASSERT_EQ(vellum_update(&table_), 0);
  }
  MdxDisk after = disk();
  std::vector<uint32_t> now = after.leaves(after.tag(0));  // the last leaf split
  ASSERT_GE(now.size(), 3u);
  ASSERT_EQ(now[1], leaves[1]);
  ASSERT_EQ(after.page(after.tag(0), leaves[1]).count, 0u);

  EXPECT_EQ(search("K100", 0), record_of_name(168));
  EXPECT_EQ(current_key(), key_name(168));
  EXPECT_EQ(search("K083", 0), record_of_name(83));
  EXPECT_EQ(tag_next(mdx(), tag().leaf), record_of_name(168));
  EXPECT_EQ(tag().leaf->block, now[2]);
  EXPECT_EQ(tag_previous(mdx(), tag().leaf), record_of_name(83));
  ASSERT_EQ(vellum_go_to(&table_, record_of_name(168)), 0);
  EXPECT_EQ(tag().current_recno, record_of_name(168));
}

TEST_F(TagSearch, RemovingTheOnlyEntryLeavesAnEmptyRootLeaf) {
  make({{"NAME", 'C', 6}}, {{"ADAMS"}}, "NAME");
  uint32_t root = disk().tag(0).root_block;
  ASSERT_EQ(search("ADAMS", 0), 1);
  ASSERT_EQ(tag_delete_current(mdx()), 0);
  MdxDisk after = disk();
  EXPECT_EQ(after.tag(0).root_block, root);
  EXPECT_EQ(after.page(after.tag(0), root).count, 0u);
  EXPECT_EQ(search("", 0), 0);
  EXPECT_EQ(search("ADAMS", kExactMatch), 0);

  const uint8_t key[] = "BAKER ";
  mdx().working_tag = &tag();
  ASSERT_EQ(tag_insert(mdx(), key, 1), 0);
  after = disk();
  EXPECT_EQ(after.walk(after.tag(0)), (std::vector<test::DiskEntry>{{1, "BAKER "}}));
}

}  // namespace
}  // namespace quillbox
