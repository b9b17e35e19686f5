// Opening a table's production .mdx: sound files and damaged ones.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_file.h"
#include "platform/coding.h"
#include "support/field_bytes.h"
#include "support/mdx_disk.h"
#include "support/fault_injecting_file_services.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// A table of 300 records with a production file of two tags: NAMES over a
// 20-byte name (two levels), BYQTY over a number.
class MdxOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TableSpec spec;
    spec.fields = {{"NAME", 'C', 20}, {"QTY", 'N', 5}};
    for (int i = 0; i < 300; ++i) {
      // 37 and 300 share no factor, so i * 37 % 300 gives each number from 0 to 299 once, out of
      // order: record 2 is NAME37, record 10 is NAME33. QTY runs through 0 to 6 only, which fills
      // BYQTY with equal keys.
      spec.records.push_back(test::record(spec, {"NAME" + std::to_string(i * 37 % 300), std::to_string(i % 7)}));
    }
    path_ = dir_.path("t.dbf");
    test::write_table(path_, spec);
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
    ASSERT_EQ(production_mdx_create(table), 0);
    ASSERT_EQ(tag_create(table, "NAMES", "NAME"), 0);
    ASSERT_EQ(tag_create(table, "BYQTY", "QTY"), 0);
    vellum_close(&table);
    mdx_path_ = dir_.path("t.mdx");
    // Read after the close, when the library no longer holds the file. The tests edit this copy,
    // and reopen() puts it back on disk.
    bytes_ = test::read_file(mdx_path_);
  }
  void TearDown() override { vellum_close(&table_); }

 public:
  // The tag directory starts at 544 with 32 bytes a tag, and each entry begins with the block of
  // the tag's header; tag 1's entry is at 576. The block is read from the image as it is now, so a
  // test that overwrites a directory entry can't find that header through here afterwards.
  uint8_t* tag_header(int i) { return bytes_.data() + size_t{get_u32(bytes_.data() + 544 + 32 * i)} * 512; }
  // Expects table_ to be closed. The output is cleared before the open, so messages_ then holds
  // only what this open printed, not what SetUp caused.
  int16_t reopen() {
    test::write_file(mdx_path_, bytes_);
    messages_.clear_output();
    return vellum_open(&table_, path_.c_str());
  }

  test::TempDir dir_;
  std::string path_, mdx_path_;
  std::vector<uint8_t> bytes_;
  vellumData table_;
  test::FaultInjectingFileServices messages_;
};

TEST_F(MdxOpen, OpensTagsWithTheirLeftmostPath) {
  ASSERT_EQ(reopen(), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "");
  MultiIndexFile& mdx = *as_mdx(*table_.index_list.front());
  ASSERT_EQ(mdx.tags.size(), 2u);
  // After the open the working tag is the last one in the file, while no tag controls the order of
  // reading until one is chosen.
  EXPECT_EQ(mdx.working_tag, mdx.tags[1].get());
  EXPECT_EQ(mdx.controlling_tag, nullptr);
  IndexTag& names = *mdx.tags[0];
  ASSERT_NE(names.root, nullptr);
  ASSERT_NE(names.root->child, nullptr);  // 300 keys of 20 bytes: two levels
  EXPECT_EQ(names.root->entry, 1u);
  EXPECT_EQ(names.leaf, names.root->child.get());
  EXPECT_EQ(names.leaf->entry, 0u);
  std::vector<TagEntry> entries;
  ASSERT_TRUE(tag_entries(table_, "names", entries));
  ASSERT_EQ(entries.size(), 300u);
  // Keys come back padded to the field's 20 bytes. NAME0 sorts first because no other name starts
  // with it and 0 is the lowest digit.
  EXPECT_EQ(entries.front().key, "NAME0               ");
}

TEST_F(MdxOpen, AFileWithoutTagsOpensEmpty) {
  put_u16(bytes_.data() + 28, 0);
  ASSERT_EQ(reopen(), 0);
  EXPECT_TRUE(as_mdx(*table_.index_list.front())->tags.empty());
}

TEST_F(MdxOpen, ExpressionsResolveWithoutRegardToCase) {
  // Five bytes, so that the terminating zero is written too; the key expression lies at offset 24
  // of the tag's header.
  std::memcpy(tag_header(0) + 24, "name", 5);
  ASSERT_EQ(reopen(), 0);
  EXPECT_EQ(as_mdx(*table_.index_list.front())->tags.size(), 2u);
}

TEST_F(MdxOpen, AnUnknownFieldFailsTheOpen) {
  // QTY and NAME are both fields, but the blank after the plus sign makes the second name one that
  // isn't found. A single bad tag drops the whole file, the sound NAMES tag included, while
  // vellum_open still returns 0 and reports through vellum_whaterror.
  std::memcpy(tag_header(1) + 24, "QTY+ NAME", 10);
  ASSERT_EQ(reopen(), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "Error will opening production mdx file");
  EXPECT_EQ(messages_.output(), "Unknown field specified in key file open\n");
  EXPECT_TRUE(table_.index_list.empty());
}

TEST_F(MdxOpen, AMissingFileLeavesTheTableOpenWithoutIt) {
  std::remove(mdx_path_.c_str());
  // reopen() would write the file back, so this test clears the output and opens the table itself.
  messages_.clear_output();
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "Error will opening production mdx file");
  EXPECT_EQ(messages_.output(), "Dos open error 002 for file " + mdx_path_ + " ");
  EXPECT_TRUE(table_.index_list.empty());
}

// Each damage makes the open fail with its message; the table opens without
// the file and its records stay readable and writable.
struct Damage {
  const char* name;
  std::function<void(MdxOpen&)> apply;
  // Looked for as a part of the output, which may hold more text around it.
  const char* message;
};

// The parameter comes from the interface class, so the tests of MdxOpen itself run once and only
// those declared here run per damage.
class DamagedMdx : public MdxOpen, public ::testing::WithParamInterface<Damage> {};

// The table opens and reads without its index; writes, which the tags would
// miss, are refused.
TEST_P(DamagedMdx, OpenFailsAndTheTableIsReadButNotWritten) {
  GetParam().apply(*this);
  ASSERT_EQ(reopen(), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "Error will opening production mdx file");
  EXPECT_NE(messages_.output().find(GetParam().message), std::string::npos) << messages_.output();
  EXPECT_TRUE(table_.index_list.empty());
  ASSERT_EQ(vellum_go_to(&table_, 300), 0);
  // Taken after the open and the move, so a difference at the end could only come from the refused
  // write.
  std::vector<uint8_t> before = test::read_file(path_);
  ASSERT_EQ(vellum_write(&table_), 1);
  EXPECT_EQ(vellum_whaterror(&table_),
            "Production index " + mdx_path_ + " could not be opened: its tags would miss the changes");
  EXPECT_EQ(table_.record_count(), 300u);
  EXPECT_EQ(test::read_file(path_), before);
}

uint32_t root_of(MdxOpen& t, int tag) { return get_u32(t.tag_header(tag)); }

// Several values lie just past a limit. 0xFFFF is -1 as a signed 16-bit count. NAMES needs items
// of 4 + 20 = 24 bytes, so 8 is too short, and a key length of 12 contradicts the 20-byte field.
// BYQTY has 12-byte items: 84 end at 8 + 84 * 12 = 1016, whereas 85 would end at 1028, beyond the
// 1024-byte page.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMdx,
    ::testing::Values(
        Damage{"negative_tag_count", [](MdxOpen& t) { put_u16(t.bytes_.data() + 28, 0xFFFF); }, "Invalid mdx header"},
        Damage{"tag_count_48", [](MdxOpen& t) { put_u16(t.bytes_.data() + 28, 48); }, "Invalid mdx header"},
        Damage{"page_size", [](MdxOpen& t) { put_u16(t.bytes_.data() + 22, 1000); }, "Invalid mdx header"},
        Damage{"next_free_block_beyond_file", [](MdxOpen& t) { put_u32(t.bytes_.data() + 32, 0xFFFFFFFF); }, "Invalid mdx header"},
        Damage{"block_size_0", [](MdxOpen& t) { put_u16(t.bytes_.data() + 20, 0); }, "Invalid mdx header"},
        Damage{"header_block_outside", [](MdxOpen& t) { put_u32(t.bytes_.data() + 544 + 32, 99999); }, "Invalid tag header block"},
        Damage{"key_length_0", [](MdxOpen& t) { put_u16(t.tag_header(0) + 12, 0); }, "Invalid tag header"},
        Damage{"key_length_101", [](MdxOpen& t) { put_u16(t.tag_header(0) + 12, 101); }, "Invalid tag header"},
        Damage{"item_length_too_small", [](MdxOpen& t) { put_u16(t.tag_header(0) + 18, 8); }, "Invalid tag header"},
        Damage{"max_keys_beyond_page", [](MdxOpen& t) { put_u16(t.tag_header(1) + 14, 85); }, "Invalid tag header"},
        Damage{"key_length_not_the_fields", [](MdxOpen& t) { put_u16(t.tag_header(0) + 12, 12); }, "Key fields do not match"},
        Damage{"root_outside_file", [](MdxOpen& t) { put_u32(t.tag_header(0), 99999); }, "Invalid tag header"},
        Damage{"entry_count_too_big", [](MdxOpen& t) { put_u32(t.bytes_.data() + size_t{root_of(t, 1)} * 512, 5000); }, "Invalid index page"},
        Damage{"child_loops_to_root", [](MdxOpen& t) {
                 uint8_t* root = t.bytes_.data() + size_t{root_of(t, 0)} * 512;
                 // The first child pointer, at offset 8, is on the leftmost path that the open
                 // descends, so the loop is met during the open itself.
                 put_u32(root + 8, root_of(t, 0));
               }, "Index page loop"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MdxOpen, ALoopBelowTheLeftmostPathStopsSearchesAndChanges) {
  // The root's last child pointer points back to the root: the open's
  // leftmost descent does not meet it, a search for a great key does.
  uint8_t* root = bytes_.data() + size_t{root_of(*this, 0)} * 512;
  uint32_t n = get_u32(root);
  // The trailing pointer follows n items of 24 bytes: with n = 7 it is at 8 + 7 * 24 = 176. It
  // leads to the keys above the last one in the root.
  put_u32(root + 8 + n * 24, root_of(*this, 0));
  ASSERT_EQ(reopen(), 0);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  // ZZZ sorts after every NAME key, which sends the search for its place down the last child and
  // into the loop.
  test::put_field(table_, "NAME", "ZZZ");
  EXPECT_EQ(vellum_write(&table_), kIndexWriteFailed);  // the record is taken back
  EXPECT_NE(std::string(vellum_whaterror(&table_)).find("tag NAMES of index file"), std::string::npos)
      << vellum_whaterror(&table_);
  EXPECT_EQ(table_.record_count(), 300u);
  EXPECT_NE(messages_.output().find("Index page loop"), std::string::npos);
  std::vector<TagEntry> entries;
  EXPECT_TRUE(tag_entries(table_, "NAMES", entries));  // ends, whatever it finds
}

}  // namespace
}  // namespace quillbox
