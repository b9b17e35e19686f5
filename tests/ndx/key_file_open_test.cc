// Opening key files: files another program made, expressions, and damaged
// files, which must fail with 150 without reading outside a page or
// descending forever.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "ndx/key_file.h"
#include "platform/coding.h"
#include "support/fault_injecting_file_services.h"
#include "support/fixtures.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// Opens copies of sample key files, intact or with bytes changed, over a copy of their table, and
// checks the result code, the message text and the table's list of open key files. The fixture
// holds the open table and an object that captures messages, which works by existing and is not
// handed to the table. Cases run in loops share both, so a successful open is closed before the
// next case, a refused one must leave the list empty, and captured output is cleared between
// cases.
class KeyFileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    table_path_ = dir_.path("people3.dbf");
    // The table is copied because a test may go as far as calling an update on it; the fixture
    // file stays as it was.
    test::write_file(table_path_, test::read_file(test::fixture_path("people3.dbf")));
    ASSERT_EQ(vellum_open(&table_, table_path_.c_str()), 0);
  }
  void TearDown() override { vellum_close(&table_); }

  // A copy of a sample key file, changed by `change`.
  std::string sample(const std::string& name,
                     const std::function<void(std::vector<uint8_t>&)>& change = nullptr) {
    std::vector<uint8_t> bytes = test::read_file(test::fixture_path(name));
    if (change) change(bytes);
    // The path depends only on the sample's name, so a later case overwrites the file of the one
    // before it.
    std::string path = dir_.path("changed_" + name);
    test::write_file(path, bytes);
    return path;
  }

  KeyFile* open(const std::string& path, int expected = 0) {
    // Starts as null and the result is checked with EXPECT, which does not stop the test. Callers
    // that go on to use the key file therefore assert that it is not null.
    KeyFile* key_file = nullptr;
    EXPECT_EQ(open_key_file(table_, path.c_str(), &key_file), expected);
    return key_file;
  }

  test::TempDir dir_;
  std::string table_path_;
  vellumData table_;
  test::FaultInjectingFileServices messages_;
};

TEST_F(KeyFileOpen, SamplesOpenAndRepositioningFindsEveryRecord) {
  for (const char* name : {"people3_name", "people3_salary", "people3_city_name"}) {
    SCOPED_TRACE(name);
    nlohmann::json manifest = test::manifest(name);
    KeyFile* key_file = open(sample(std::string(name) + ".ndx"));
    ASSERT_NE(key_file, nullptr);
    EXPECT_EQ(key_file->anchor.root_page(), manifest["anchor"]["root_page"]);
    EXPECT_EQ(key_file->anchor.key_length(), manifest["key_length"]);
    EXPECT_EQ(key_file->anchor.numeric(), manifest["key_type"] == "N");
    // Opened standing before the first entry of the leftmost leaf.
    ASSERT_NE(key_file->current_node, nullptr);
    EXPECT_EQ(key_file->current_node->position, 0u);
    for (int32_t r = 1; r <= 12; ++r) {
      ASSERT_EQ(vellum_go_to(&table_, r), 0);
      // Moving the table to a record also moves the open key file to that record's entry, which
      // found_record shows.
      EXPECT_EQ(key_file->found_record, r);
    }
    // The entries in key order are those the manifest lists.
    KeyFileId id{key_file->serial};
    std::vector<TagEntry> entries;
    ASSERT_TRUE(key_entries(table_, id, entries));
    ASSERT_EQ(entries.size(), manifest["entries"].size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& expected = manifest["entries"][i];
      EXPECT_EQ(entries[i].record, expected[1]);
      if (expected[0].is_string()) {
        // The manifest holds text as JSON strings, while keys are raw Latin-1 bytes, so the
        // expected text is converted first. Numeric keys come back as text and are parsed instead.
        EXPECT_EQ(entries[i].key, test::latin1_bytes(expected[0]));
      } else {
        EXPECT_DOUBLE_EQ(std::stod(entries[i].key), expected[0].get<double>());
      }
    }
    ASSERT_EQ(close_key_file(table_, id), 0);
    EXPECT_TRUE(table_.index_list.empty());
  }
}

TEST_F(KeyFileOpen, AnEmptyTextFindsTheFirstEntry) {
  KeyFile* key_file = open(sample("people3_name.ndx"));
  ASSERT_NE(key_file, nullptr);
  // An empty text is no greater than any key, so the first entry in key order answers, here record
  // 4 and not record 1.
  EXPECT_EQ(search_key(table_, {key_file->serial}, "", kKeyAtLeast), 4);  // Ben Engel
}

// A plus sign only separates pieces: empty pieces are skipped, letter case is ignored, and blanks
// before a plus sign are dropped. So +CITY++NAME+ still gives two fields.
TEST_F(KeyFileOpen, ExpressionPiecesLoseTrailingBlanksOnly) {
  struct Case {
    const char* expression;
    int result;
    size_t fields;
  } cases[] = {
      {"CITY+NAME", 0, 2},   {"city  +Name", 0, 2}, {"+CITY++NAME+", 0, 2},
      {"CITY + NAME", kKeyFieldMissing, 0},  // " NAME" keeps its leading blank
      {"ACTIVE", 0, 1},  // a logical field opens; its byte is the key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    std::string path = sample("people3_city_name.ndx", [&](std::vector<uint8_t>& b) {
      // The expression begins at byte 24 of the anchor block. The rest of the block is zeroed
      // first, so that a short text such as ACTIVE is ended by a zero and not by leftovers of the
      // old expression.
      std::fill(b.begin() + 24, b.begin() + 512, 0);
      std::memcpy(b.data() + 24, c.expression, std::strlen(c.expression));
    });
    messages_.clear_output();
    KeyFile* key_file = open(path, c.result);
    if (c.result != 0) {
      EXPECT_EQ(messages_.output(), "Unknown field specified in key file open\n");
      EXPECT_TRUE(table_.index_list.empty());
      continue;
    }
    ASSERT_NE(key_file, nullptr);
    EXPECT_EQ(key_file->key_fields.size(), c.fields);
    close_key_file(table_, {key_file->serial});
  }
}

TEST_F(KeyFileOpen, AMissingFileNamesTheSystemCode) {
  std::string path = dir_.path("none.ndx");
  open(path, kKeyFileError);
  // The system's code 2, file not found, is printed with three digits, while the caller gets the
  // general kKeyFileError.
  EXPECT_EQ(messages_.output(), "Dos open error 002 for file " + path + " ");
  EXPECT_TRUE(table_.index_list.empty());
}

// people3_city_name.ndx: the root at block 3 over leaves 1 and 2, 36-byte
// keys in 44-byte entries, 11 keys a page, next free block 4.
TEST_F(KeyFileOpen, MalformedFilesFailWith150) {
  using Bytes = std::vector<uint8_t>;
  // These build changes that store one value at a byte offset. In the anchor, 0 is the root, 4 the
  // next free block, 12 the key length, 14 the keys per page, 16 the numeric flag and 18 the entry
  // size. Block n starts at n * 512, with its key count first and its first child pointer 4 bytes
  // in.
  auto u16 = [](int at, uint16_t v) { return [=](Bytes& b) { put_u16(b.data() + at, v); }; };
  auto u32 = [](size_t at, uint32_t v) { return [=](Bytes& b) { put_u32(b.data() + at, v); }; };
  // Some cases change several values so that the page itself would still fit: two entries of 200
  // bytes take 400. Twelve keys of 44 bytes need 528, more than a block. The root 0x00010003 has
  // the valid root 3 in its lower half, so reading 16 bits alone would miss the damage. A child
  // pointer written into leaf 1 makes it an interior page, and the descent 3, 1, 3 is a loop.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    const char* message;
  } cases[] = {
      {"key length 0", u16(12, 0), "Invalid key file anchor"},
      {"key length 101", [](Bytes& b) { put_u16(b.data() + 12, 101); put_u16(b.data() + 18, 112); put_u16(b.data() + 14, 4); },
       "Invalid key file anchor"},
      {"numeric key of 36 bytes", u16(16, 1), "Invalid key file anchor"},
      {"entry too small for the key", u16(18, 40), "Invalid key file anchor"},
      {"entry over 108 bytes", [](Bytes& b) { put_u16(b.data() + 18, 200); put_u16(b.data() + 14, 2); },
       "Invalid key file anchor"},
      {"keys per page beyond the page", u16(14, 12), "Invalid key file anchor"},
      {"one key per page", u16(14, 1), "Invalid key file anchor"},
      {"root beyond the file", u32(0, 9), "Invalid key file anchor"},
      {"root at the next free block", u32(0, 4), "Invalid key file anchor"},
      {"next free block 0", u32(4, 0), "Invalid key file anchor"},
      {"next free block far beyond the file", u32(4, 0x10000000), "Invalid key file anchor"},
      {"block numbers with upper halves", u32(0, 0x00010003), "Invalid key file anchor"},
      {"a child beyond the next free block", u32(3 * 512 + 4, 50), "Invalid key page at block 50"},
      {"a child that is its own parent", u32(3 * 512 + 4, 3), "Key page loop at block 3"},
      {"a child leading back up", u32(1 * 512 + 4, 3), "Key page loop at block 3"},
      {"a leaf with more keys than a page holds", u32(1 * 512, 12), "Invalid key page at block 1"},
      {"an anchor cut short", [](Bytes& b) { b.resize(100); }, "Invalid key file anchor"},
      {"an expression naming no field", [](Bytes& b) { std::memcpy(b.data() + 24, "+\0", 2); },
       "Key expression names no field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = sample("people3_city_name.ndx", c.change);
    messages_.clear_output();
    open(path, kKeyFileError);
    // The message is searched for as a part of the output, since only the reason is checked here.
    EXPECT_NE(messages_.output().find(c.message), std::string::npos) << messages_.output();
    EXPECT_TRUE(table_.index_list.empty());
  }
}

TEST_F(KeyFileOpen, ALoopBelowTheLeftmostPathStopsTheSearchNotTheProgram) {
  // Leaf 2 (under the root's trailing pointer) is made an interior page whose
  // child is the root: the open reads only the leftmost path and succeeds.
  std::string path = sample("people3_city_name.ndx", [](std::vector<uint8_t>& b) { put_u32(b.data() + 2 * 512 + 4, 3); });
  KeyFile* key_file = open(path);
  ASSERT_NE(key_file, nullptr);
  KeyFileId id{key_file->serial};
  // Past the root's key ("Graz" and Noah Keller), onto leaf 2's first entry.
  EXPECT_EQ(search_key(table_, id, "Graz            S", kKeyAtLeast), -1);
  EXPECT_NE(messages_.output().find("Key page loop at block 3"), std::string::npos);
  // The open had succeeded, so the damage is noted on the key file at the moment a search meets
  // it.
  EXPECT_TRUE(key_file->damaged);
  // Nothing more is changed in a damaged file; writes are refused before
  // anything is written.
  std::string key(36, 'Z');
  // The key has the file's full 36 bytes, so its length gives no reason for a refusal.
  EXPECT_EQ(insert_key(table_, id, key, 1), kKeyFileError);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(vellum_update(&table_), kKeyFileError);
  std::vector<TagEntry> entries;
  // A true result does not mean that entries were read: for a damaged file the list comes back
  // empty.
  EXPECT_TRUE(key_entries(table_, id, entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace quillbox
