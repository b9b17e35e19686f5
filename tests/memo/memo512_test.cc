// Memo files of 512-byte blocks: the name and open, reading texts up to their
// 1A 1A pair, setfld's block counts, and where appends and rewrites put texts.
#include <gtest/gtest.h>

#include "class/methods.h"
#include "memo/memo512.h"
#include "memo/memo_phases.h"
#include "support/fault_injecting_file_services.h"
#include "support/memo_files.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::block_field;
using test::MemoImage;
using Call = test::FaultInjectingFileServices::Call;

constexpr uint8_t kVersion = 0x83;

using Memo512 = test::MemoTableTest<kVersion>;

TEST(MemoName, LastCharacterAboveBlankBecomesT) {
  EXPECT_EQ(memo_file_name("PEOPLE.DBF"), "PEOPLE.DBt");
  EXPECT_EQ(memo_file_name("dir.x/notes.dbf  "), "dir.x/notes.dbt  ");
}

TEST(MemoName, MissingMemoFileLeavesTheTableWithoutIt) {
  test::TempDir dir;
  std::string path = test::write_memo_table(dir, kVersion, {block_field(1)}, MemoImage(2, 512));
  std::filesystem::remove(dir.path("t.dbt"));
  test::FaultInjectingFileServices services;
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  EXPECT_EQ(services.output(), "Dos open error 002 for text file " + dir.path("t.dbt") + " ");
  EXPECT_EQ(table.has_memo, 0);
  EXPECT_EQ(table.memo_handle, 0u);
  vellum_close(&table);
}

TEST(MemoName, ATableNamedLikeItsMemoFileIsNotItsOwnMemoFile) {
  test::TempDir dir;
  std::string path = test::write_memo_table(dir, kVersion, {block_field(1)}, MemoImage(2, 512));
  std::filesystem::rename(path, dir.path("t.dbt"));
  test::FaultInjectingFileServices services;
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbt").c_str()), 0);
  EXPECT_EQ(table.memo_handle, 0u);
  vellum_close(&table);
}

TEST_F(Memo512, NextBlockFollowsTheFileSize) {
  open({block_field(0)}, MemoImage(2, 512));  // header and one block: 1024 bytes
  EXPECT_EQ(table_.memo_next_block, 3u);
  vellum_close(&table_);
  dir_.write("t.dbt", std::string(1000, '\0'));
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  EXPECT_EQ(table_.memo_next_block, 2u);
}

// Reading: what each record's block holds, and the text and block count read.
struct ReadCase {
  const char* what;
  std::string field;
  std::string text;       // expected
  uint16_t used_blocks;   // expected
  const char* printed;
};

TEST_F(Memo512, ReadsTextsUpToTheirTerminatorPair) {
  MemoImage memo(16, 512);
  memo.put_text3(1, std::string(509, 'a'));
  memo.put_text3(2, std::string(510, 'b'));                  // pair at bytes 510-511
  memo.put_text3(3, std::string(511, 'c'));                  // pair straddles blocks 3 and 4
  memo.put_text3(5, "one\x1a" + std::string(600, 'd'));      // a lone 1A inside the text
  memo.put_text3(8, std::string(1024, 'e'));                 // pair opens block 10
  memo.put(11 * 512, std::string("abc\0def\x1a\x1a", 9));    // a NUL ends the text in memory
  memo.put(15 * 512, std::string(512, 'z'));                 // no pair before the end of the file
  const std::vector<ReadCase> cases = {
      {"zeros", "0000000000", "", 0, ""},
      {"blanks", "          ", "", 0, ""},
      {"509 bytes", block_field(1), std::string(509, 'a'), 1, ""},
      {"510 bytes", block_field(2), std::string(510, 'b'), 1, ""},
      {"straddling pair", block_field(3), std::string(511, 'c'), 2, ""},
      {"lone 1A", "         5", "one\x1a" + std::string(600, 'd'), 2, ""},
      {"three blocks", block_field(8), std::string(1024, 'e'), 3, ""},
      {"NUL", block_field(11), "abc", 1, ""},
      {"no pair", block_field(15), "", 0, "Unable to read text file rc = 000"},
      {"past the end", block_field(40), "", 0, "Unable to read text file rc = 000"},
      {"negative", "-000000003", "", 0, "Unable to read text file rc = 131"},
  };
  std::vector<std::string> notes;
  for (const ReadCase& c : cases) notes.push_back(c.field);
  open(notes, memo);
  for (const ReadCase& c : cases) {
    test::FaultInjectingFileServices services;
    ASSERT_EQ(vellum_read(&table_), 0) << c.what;
    EXPECT_EQ(note().memo_text, c.text) << c.what;
    EXPECT_EQ(note().memo_used_blocks, c.used_blocks) << c.what;
    EXPECT_LE(note().memo_used_blocks, note().memo_alloc_blocks) << c.what;
    EXPECT_EQ(services.output(), c.printed) << c.what;
  }
}

TEST_F(Memo512, SetfldCountsBlocksWithRoomForThePair) {
  open({block_field(1)}, [] { MemoImage m(2, 512); m.put_text3(1, "short"); return m; }());
  ASSERT_EQ(vellum_read(&table_), 0);
  ASSERT_EQ(note().memo_used_blocks, 1);
  ASSERT_EQ(note().memo_alloc_blocks, 2);

  set(std::string(509, 'x'));
  EXPECT_EQ(note().memo_used_blocks, 1);
  EXPECT_EQ(note().memo_changed, 0);
  set(std::string(600, 'x'));  // grows into a second block, within the buffer
  EXPECT_EQ(note().memo_used_blocks, 2);
  EXPECT_EQ(note().memo_alloc_blocks, 2);
  EXPECT_EQ(note().memo_changed, 1);
  set(std::string(510, 'x'));  // two blocks still: not more than it had
  EXPECT_EQ(note().memo_used_blocks, 2);
  EXPECT_EQ(note().memo_changed, 0);
  set(std::string(1200, 'x'));  // beyond the buffer: 2 + 3 + 2 blocks
  EXPECT_EQ(note().memo_used_blocks, 3);
  EXPECT_EQ(note().memo_alloc_blocks, 7);
  EXPECT_EQ(note().memo_changed, 1);
  EXPECT_GE(note().memo_text.capacity(), 7u * 512);
  EXPECT_EQ(note().memo_text, std::string(1200, 'x'));
}

TEST_F(Memo512, AppendPlacesTheTextAtTheNextBlock) {
  open({}, MemoImage(10, 512));  // memo_next_block 11
  table_.memo_next_block = 10;
  set(std::string(600, 'n'));
  ASSERT_EQ(vellum_write(&table_), 0);
  EXPECT_EQ(note_bytes(), "0000000010");
  std::string file = memo_file();
  ASSERT_EQ(file.size(), 12u * 512);
  EXPECT_EQ(test::u32_at(file, 0), 12u);
  EXPECT_EQ(file.substr(10 * 512, 602), std::string(600, 'n') + "\x1a\x1a");
  EXPECT_EQ(table_.memo_next_block, 12u);

  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(note().memo_text, std::string(600, 'n'));
}

// An empty text is ten blanks in the record, as dBASE III writes it (other
// readers take "0000000000" for the header block), and the memo file is not
// touched: appended, and rewritten over a text.
TEST_F(Memo512, AnEmptyTextIsTenBlanksAndTouchesNoMemoFile) {
  MemoImage memo(3, 512);
  memo.put_text3(1, "old text");
  open({block_field(1)}, memo);
  std::string before = memo_file();
  set("");
  ASSERT_EQ(vellum_write(&table_), 0);
  EXPECT_EQ(note_bytes(), "          ");
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  set("");
  ASSERT_EQ(vellum_update(&table_), 0);
  EXPECT_EQ(note_bytes(), "          ");
  EXPECT_EQ(memo_file(), before);
}

TEST_F(Memo512, RewriteKeepsATextThatStillFitsInPlace) {
  MemoImage memo(4, 512);
  memo.put_text3(1, std::string(700, 'o'));  // blocks 1-2
  memo.put_text3(3, "next");
  open({block_field(1), block_field(3)}, memo);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  std::string before = memo_file();
  set(std::string(900, 's'));  // still two blocks
  ASSERT_EQ(vellum_update(&table_), 0);
  std::string after = memo_file();
  EXPECT_EQ(note_bytes(), block_field(1));
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 512), before.substr(0, 512));
  EXPECT_EQ(after.substr(512, 902), std::string(900, 's') + "\x1a\x1a");
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  EXPECT_EQ(note().memo_text, "next");
}

TEST_F(Memo512, RewriteMovesAGrownTextToTheEndAndGrowsByTheBuffer) {
  MemoImage memo(3, 512);
  memo.put_text3(1, "small");
  open({block_field(1)}, memo);  // next block 4
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  set(std::string(1200, 'g'));  // capacity 7 blocks
  ASSERT_EQ(vellum_update(&table_), 0);
  EXPECT_EQ(note_bytes(), block_field(4));
  EXPECT_EQ(memo_file().size(), (4u + 7) * 512);
  EXPECT_EQ(table_.memo_next_block, 11u);
  EXPECT_EQ(test::u32_at(memo_file(), 0), 11u);
  EXPECT_EQ(note().memo_alloc_blocks, 3);
  EXPECT_EQ(note().memo_changed, 0);
  EXPECT_EQ(memo_file().substr(512, 7), std::string("small\x1a\x1a"));  // the old text stays behind
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(note().memo_text, std::string(1200, 'g'));
}

TEST_F(Memo512, RewriteRightAfterAppendPlacesTheTextAtTheEndAgain) {
  open({}, MemoImage(1, 512));  // next block 2
  set(std::string(100, 'a'));
  ASSERT_EQ(vellum_write(&table_), 0);
  EXPECT_EQ(note_bytes(), block_field(2));
  ASSERT_EQ(vellum_update(&table_), 0);  // memo_changed still set by setfld
  EXPECT_EQ(note_bytes(), block_field(3));
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(note().memo_text, std::string(100, 'a'));
}

// A record naming a block outside the file read as empty; a text set into it
// must not be written there, where the file would later place another text.
TEST_F(Memo512, RewriteOfARecordNamingNoBlockOfTheFileGoesToTheEnd) {
  open({block_field(50)}, MemoImage(2, 512));  // next block 3
  test::FaultInjectingFileServices services;
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  note().memo_text = "typed straight in";  // not through setfld: no counts kept
  ASSERT_EQ(vellum_update(&table_), 0);
  EXPECT_EQ(note_bytes(), block_field(3));
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(note().memo_text, "typed straight in");
}

TEST_F(Memo512, AFailedTextWriteTakesTheWholeRecordBack) {
  open({}, MemoImage(1, 512));
  set("text");
  std::string memo_before = memo_file(), table_before = dir_.read("t.dbf");
  test::FaultInjectingFileServices services;
  services.fail(Call::write, kDiskFull);  // the memo block
  ASSERT_EQ(vellum_write(&table_), kMemoWriteFailed);
  EXPECT_EQ(services.output(), "error while writing to memo file 39\n");
  EXPECT_EQ(vellum_whaterror(&table_), "Writing the memo text of field NOTE to " + dir_.path("t.dbt") +
                                           " failed (code 1020); the table and its files are as before");
  EXPECT_EQ(table_.record_count(), 0u);
  EXPECT_EQ(memo_file(), memo_before);
  EXPECT_EQ(dir_.read("t.dbf"), table_before);
}

// Read without its memo file, a table's texts show empty; writing would
// lose them, so writes are refused and the record keeps naming its text.
TEST_F(Memo512, WithoutItsMemoFileATableIsReadButNotWritten) {
  MemoImage memo(2, 512);
  memo.put_text3(1, "kept");
  open({block_field(1)}, memo);
  vellum_close(&table_);
  std::filesystem::remove(dir_.path("t.dbt"));
  std::string table_before = dir_.read("t.dbf");
  test::FaultInjectingFileServices services;
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(note().memo_text, "");
  set("new text");
  const std::string refusal = "Memo file " + dir_.path("t.dbt") + " could not be opened: memo texts would be lost";
  ASSERT_EQ(vellum_update(&table_), 1);
  EXPECT_EQ(vellum_whaterror(&table_), refusal);
  ASSERT_EQ(vellum_write(&table_), 1);
  EXPECT_EQ(vellum_whaterror(&table_), refusal);
  EXPECT_EQ(note_bytes(), block_field(1));  // the record still names its text
  vellum_close(&table_);
  EXPECT_EQ(dir_.read("t.dbf"), table_before);
  EXPECT_FALSE(std::filesystem::exists(dir_.path("t.dbt")));
}

}  // namespace
}  // namespace quillbox
