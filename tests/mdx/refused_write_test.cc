// Writes and updates that a unique tag refuses, and records a unique build
// left out of its tag. A refused call leaves every tag where it stood, so the
// next update of the record replaces the record's own entries; a record
// without an entry updates like any other. Checked on the pages on disk and
// with Perl's XBase::Index, for the unique tag first and last among the tags.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "index/index_list.h"
#include "mdx/mdx_file.h"
#include "platform/coding.h"
#include "support/fault_injecting_file_services.h"
#include "support/mdx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

struct Row {
  std::string code, name, qty;
};

// What a refused call must leave as it was: each level's page and entry, the
// level the position lies on, the current key and record.
struct TagState {
  std::vector<std::pair<uint32_t, uint32_t>> path;
  size_t leaf_level = 0;
  std::string current_key;
  int32_t current_recno = 0;
  bool operator==(const TagState&) const = default;
  friend void PrintTo(const TagState& s, std::ostream* out) {
    for (auto [block, entry] : s.path) *out << block << ":" << entry << " ";
    *out << "leaf level " << s.leaf_level << ", key '" << s.current_key << "', record " << s.current_recno;
  }
};

std::vector<TagState> states(MultiIndexFile& mdx) {
  std::vector<TagState> all;
  for (auto& tag : mdx.tags) {
    TagState s;
    for (PathNode* node = tag->root.get(); node; node = node->child.get()) {
      if (node == tag->leaf) s.leaf_level = s.path.size();
      s.path.emplace_back(node->block, node->entry);
    }
    s.current_key.assign(reinterpret_cast<const char*>(tag->current_key), tag->key_length());
    s.current_recno = tag->current_recno;
    all.push_back(s);
  }
  return all;
}

// Tags CODES (unique, over CODE), NAMES (over NAME) and BYQTY (over QTY), the
// unique one first or last.
class RefusedWrites : public ::testing::TestWithParam<bool> {
 protected:
  void make(const std::vector<Row>& rows) {
    test::TableSpec spec;
    spec.fields = {{"CODE", 'C', 2}, {"NAME", 'C', 6}, {"QTY", 'N', 4}};
    for (const Row& r : rows) spec.records.push_back(test::record(spec, {r.code, r.name, r.qty}));
    rows_ = rows;
    test::write_table(dir_.path("t.dbf"), spec);
    ASSERT_EQ(vellum_open(&table_, dir_.path("t.dbf").c_str()), 0);
    ASSERT_EQ(production_mdx_create(table_), 0);
    bool unique_first = GetParam();
    if (unique_first) { ASSERT_NO_FATAL_FAILURE(make_codes()); }
    ASSERT_EQ(tag_create(table_, "NAMES", "NAME"), 0);
    ASSERT_EQ(tag_create(table_, "BYQTY", "QTY"), 0);
    if (!unique_first) { ASSERT_NO_FATAL_FAILURE(make_codes()); }
  }
  void make_codes() {
    set_create_unique(true);
    int rc = tag_create(table_, "CODES", "CODE");
    set_create_unique(false);
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override { vellum_close(&table_); }

  void set(const char* field, const std::string& value) {
    ASSERT_EQ(vellum_setfld(&table_, field, value.c_str()), 0);
  }
  void set_row(const Row& row) {
    set("CODE", row.code);
    set("NAME", row.name);
    set("QTY", row.qty);
  }
  // Sets the current record's fields and updates it; keeps the row when the
  // update succeeds.
  int update(const Row& row) {
    set_row(row);
    int rc = vellum_update(&table_);
    if (rc == 0) rows_[table_.current_record - 1] = row;
    return rc;
  }
  // A call the unique tag refuses leaves every tag as it stood.
  void expect_refused(int rc) {
    EXPECT_EQ(rc, kDuplicateKey);
    EXPECT_EQ(states(mdx()), before_);
  }
  void keep_states() { before_ = states(mdx()); }

  // Every tag on disk holds the rows' keys, and XBase::Index walks it so.
  void expect_tags_hold_rows() {
    std::vector<std::string> codes, names, qtys;
    for (const Row& r : rows_) {
      codes.push_back(r.code + std::string(2 - r.code.size(), ' '));
      names.push_back(r.name + std::string(6 - r.name.size(), ' '));
      uint8_t value[8];
      put_f64(value, std::stod(r.qty));
      qtys.emplace_back(reinterpret_cast<const char*>(value), 8);
    }
    test::MdxDisk disk(dir_.path("t.mdx"));
    bool unique_first = GetParam();
    EXPECT_TRUE(test::tag_holds(disk, unique_first ? 0 : 2, codes));
    EXPECT_TRUE(test::tag_holds(disk, unique_first ? 1 : 0, names));
    EXPECT_TRUE(test::tag_holds(disk, unique_first ? 2 : 1, qtys));
    if (test::xbase_index_installed()) { EXPECT_TRUE(test::xbase_walks_like_disk(dir_.path("t.mdx"))); }
  }
  MultiIndexFile& mdx() { return *as_mdx(*table_.index_list.front()); }

  test::TempDir dir_;
  vellumData table_;
  std::vector<Row> rows_;
  std::vector<TagState> before_;
  test::FaultInjectingFileServices messages_;
};

TEST_P(RefusedWrites, TheNextUpdateReplacesTheRecordsOwnEntries) {
  make({{"A1", "ALICE", "10"}, {"M5", "BOB", "20"}, {"Z9", "CAROL", "30"}, {"C3", "DAVE", "40"}});
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  keep_states();
  expect_refused(update({"A1", "ZED", "99"}));
  expect_refused(update({"Z9", "ZED", "99"}));  // twice in a row
  EXPECT_EQ(update({"D4", "ZED", "99"}), 0);
  ASSERT_NO_FATAL_FAILURE(expect_tags_hold_rows());
  // M5 went with record 2's real entry: record 4 may take it.
  ASSERT_EQ(vellum_go_to(&table_, 4), 0);
  EXPECT_EQ(update({"M5", "DAVE", "40"}), 0);
  ASSERT_NO_FATAL_FAILURE(expect_tags_hold_rows());

  // A refused write leaves the tags too: the update that follows it replaces
  // the entries of the record the table stood on.
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  keep_states();
  set_row({"A1", "NEW", "5"});
  expect_refused(vellum_write(&table_));
  EXPECT_EQ(table_.record_count(), 4u);
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  EXPECT_EQ(update({"E5", "CAROL", "31"}), 0);
  ASSERT_NO_FATAL_FAILURE(expect_tags_hold_rows());
}

TEST_P(RefusedWrites, ARecordLeftOutOfTheUniqueTagUpdatesAndGetsItsEntryWithANewKey) {
  // The unique build keeps record 1 for A1 and leaves record 3 out.
  make({{"A1", "ALICE", "10"}, {"B2", "BOB", "20"}, {"A1", "CAROL", "30"}, {"C3", "DAVE", "40"}});
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  EXPECT_EQ(update({"A1", "CARL", "33"}), 0);  // only the other keys change
  EXPECT_EQ(messages_.output().find("Would add duplicate"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(expect_tags_hold_rows());
  keep_states();
  expect_refused(update({"B2", "CARL", "33"}));
  EXPECT_EQ(update({"D4", "CARL", "33"}), 0);  // a key the tag doesn't hold: its entry
  ASSERT_NO_FATAL_FAILURE(expect_tags_hold_rows());
  EXPECT_EQ(update({"E5", "CARL", "34"}), 0);  // and that entry moves with the key
  ASSERT_NO_FATAL_FAILURE(expect_tags_hold_rows());

  // Reached by read as well.
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  ASSERT_EQ(vellum_read(&table_), 0);
  EXPECT_EQ(update({"F6", "CARLA", "35"}), 0);
  ASSERT_NO_FATAL_FAILURE(expect_tags_hold_rows());
}

INSTANTIATE_TEST_SUITE_P(UniqueTag, RefusedWrites, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "First" : "Last"; });

}  // namespace
}  // namespace quillbox
