// Memo files with block headers: the header and its block size, reading texts
// by their length word, first-fit placement in the chain of free runs, and
// the chain's safety against loops and damage.
#include <gtest/gtest.h>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "memo/block_memo.h"
#include "memo/memo_phases.h"
#include "support/fault_injecting_file_services.h"
#include "support/fixtures.h"
#include "support/memo_files.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::block_field;
using test::MemoImage;
using test::u32_at;
using Call = test::FaultInjectingFileServices::Call;

// Checks memo files that keep an 8-byte header before each text and chain their free runs from
// block 0. Most tests build a file image, open a table over it, set a text and store it by an
// append or an update, then compare the raw link and size words with what the engine reads back. A
// block's first word is a link when the block heads a free run; its second word is the run's size
// in blocks, or for a text its length plus 8. The chain ends at the block number where the file
// ends, so growing the file also moves that last link.
constexpr uint8_t kVersion = 0x8B;

// A header: link, bytes 4-7 (a run size to the chain walk), block size at 20.
MemoImage image(uint32_t blocks, uint32_t link, uint32_t bs = 512) {
  MemoImage memo(blocks, bs);
  // A link equal to the block count means the end of the file: image(8, 8) has no free run, while
  // image(9, 2) starts its chain at block 2.
  memo.put_u32(0, link);
  // Low byte first, so 1024 (0x0400) is stored as 00 04. The braces build a string of exactly two
  // characters, which keeps a zero byte that a C string would end at.
  memo.put(20, std::string{static_cast<char>(bs & 0xFF), static_cast<char>(bs >> 8)});
  return memo;
}

// Adds raw views of the memo file to the shared fixture. The block offsets use the opened table's
// block size, so link_of and size_of are meaningful only after open().
class BlockMemo : public test::MemoTableTest<kVersion> {
 protected:
  uint32_t link_of(uint32_t block) { return u32_at(memo_file(), size_t{block} * table_.memo_block_size); }
  // The word means different things by block: blocks in a free run, bytes including the 8-byte
  // header in a text. The caller has to know which kind it is looking at.
  uint32_t size_of(uint32_t block) { return u32_at(memo_file(), size_t{block} * table_.memo_block_size + 4); }
  // Going to the record first loads its old memo reference, which the update needs in order to
  // free the old blocks after the new text is placed.
  void rewrite(int record, const std::string& text) {
    ASSERT_EQ(vellum_go_to(&table_, record), 0);
    set(text);
    ASSERT_EQ(vellum_update(&table_), 0);
  }
  std::string text_of(int record) {
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. The call also leaves the table on this record.
    EXPECT_EQ(vellum_go_to(&table_, record), 0);
    return note().memo_text;
  }
};

TEST_F(BlockMemo, OpenReadsLinkAndBlockSize) {
  open({}, image(3, 3, 1024));
  EXPECT_EQ(table_.memo_next_block, 3u);
  EXPECT_EQ(table_.memo_block_size, 1024);
  // Every buffer holds its blocks in the file's block size.
  EXPECT_GE(note().memo_text.capacity(), size_t{note().memo_alloc_blocks} * 1024);
}

// A bad block size costs the table only its memo file: the open still succeeds, the handle stays 0
// and memo fields read as empty.
TEST(BlockMemoOpen, UnusableBlockSizeLeavesTheTableWithoutItsMemoFile) {
  for (uint32_t bs : {0u, 700u}) {
    test::TempDir dir;
    // The image is laid out in 512-byte blocks and only its size field is overwritten, so the
    // value in bytes 20-21 is the one thing wrong with it.
    MemoImage memo = image(3, 3);
    memo.put(20, std::string{static_cast<char>(bs & 0xFF), static_cast<char>(bs >> 8)});
    std::string path = test::write_memo_table(dir, kVersion, {block_field(1)}, memo);
    test::FaultInjectingFileServices services;
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
    EXPECT_EQ(table.memo_handle, 0u) << bs;
    EXPECT_EQ(table.has_memo, 0);
    EXPECT_NE(services.output().find("block size " + std::to_string(bs)), std::string::npos)
        << services.output();
    ASSERT_EQ(vellum_read(&table), 0);
    EXPECT_EQ(find_field(table, "NOTE")->memo_text, "");
    vellum_close(&table);
  }
}

// One record's memo reference and what reading it must give. used_blocks counts the text without
// its header, as length / 512 + 1: 511 bytes give 1 and 512 give 2, although the 511-byte text
// occupies two blocks on disk (511 + 8 = 519).
struct ReadCase {
  const char* what;
  std::string field;
  std::string text;
  uint16_t used_blocks;
  const char* printed;
};

TEST_F(BlockMemo, ReadsTheLengthThatCountsTheBlockHeader) {
  MemoImage memo = image(12, 12);
  memo.put_text4(1, std::string(511, 'a'));
  memo.put_text4(3, std::string(512, 'b'));
  memo.put_text4(5, "twelve bytes");
  memo.put(6 * 512, "not a text");
  memo.put_text4(7, "");
  memo.put_u32(7 * 512 + 4, 3);  // a stored length below 8
  memo.put_text4(8, std::string(100, 'c'));
  // Block 8 starts at byte 4096, and 4096 + 5000 = 9096 lies beyond the 12 * 512 = 6144 bytes of
  // the file.
  memo.put_u32(8 * 512 + 4, 5000);  // runs past the end of the file
  const std::vector<ReadCase> cases = {
      {"zeros", "0000000000", "", 0, ""},
      {"511 bytes", block_field(1), std::string(511, 'a'), 1, ""},
      {"512 bytes", block_field(3), std::string(512, 'b'), 2, ""},
      {"blank-padded number", "         5", "twelve bytes", 1, ""},
      {"no text there", block_field(6), "", 0, "Unexpected encounter in read text file"},
      {"length below 8", block_field(7), "", 1, ""},
      {"length past the end", block_field(8), "", 0, "Unable to read text file rc = 000"},
      {"block past the end", block_field(90), "", 0, "Unexpected encounter in read text file"},
      {"negative", "-000000002", "", 0, "Unable to read text file rc = 131"},
  };
  std::vector<std::string> notes;
  // Record n holds case n, and the loop below reads the records in sequence, so the cases must
  // stay in this order.
  for (const ReadCase& c : cases) notes.push_back(c.field);
  open(notes, memo);
  for (const ReadCase& c : cases) {
    // A fresh recorder for each record, so that the output compared below comes from this read
    // alone.
    test::FaultInjectingFileServices services;
    ASSERT_EQ(vellum_read(&table_), 0) << c.what;
    EXPECT_EQ(note().memo_text, c.text) << c.what;
    EXPECT_EQ(note().memo_used_blocks, c.used_blocks) << c.what;
    EXPECT_EQ(services.output(), c.printed) << c.what;
  }
}

// A text takes (length + 8) / 512 + 1 blocks. 503 bytes make 511 and fit one block; 504 make
// exactly 512 and still take a second; 1000 make 1008 and take two.
TEST_F(BlockMemo, NewTextGoesToTheEndWithOneBlockToSpare) {
  open({}, image(4, 4));
  for (auto [length, blocks] : {std::pair{503u, 1u}, {504u, 2u}, {1000u, 2u}}) {
    // Texts at the end grow the file by whole blocks, so the size divides evenly and gives the
    // block where the next text must start.
    uint32_t end = static_cast<uint32_t>(memo_file().size() / 512);
    set(std::string(length, 'x'));
    ASSERT_EQ(vellum_write(&table_), 0);
    EXPECT_EQ(note_bytes(), block_field(end)) << length;
    EXPECT_EQ(memo_file().size(), (end + blocks) * 512u) << length;
    // With no free run the header links straight to the end of the file, so each append has to
    // move that link along.
    EXPECT_EQ(link_of(0), end + blocks) << length;
    EXPECT_EQ(size_of(end), length + 8) << length;
  }
  // Record 2 is the 504-byte text, which with its header fills its first block to the last byte.
  EXPECT_EQ(text_of(2), std::string(504, 'x'));
}

// The two worked examples: a new 1,000-byte text in a file of 8 blocks, and a
// text rewritten twice, alternating between two places.
TEST_F(BlockMemo, NewTextAtTheEndOfAnEightBlockFile) {
  // 1000 + 8 = 1008 bytes need two blocks. No run is free, so the text goes to blocks 8 and 9 and
  // the end moves from 8 to 10.
  open({}, image(8, 8));
  set(std::string(1000, 'n'));
  ASSERT_EQ(vellum_write(&table_), 0);
  EXPECT_EQ(note_bytes(), block_field(8));
  EXPECT_EQ(memo_file().size(), 10u * 512);
  EXPECT_EQ(link_of(0), 10u);
}

TEST_F(BlockMemo, RewrittenTextAlternatesBetweenTwoPlaces) {
  MemoImage memo = image(8, 8);
  memo.put_text4(5, std::string(1000, 't'));
  open({block_field(5)}, memo);
  // The new text is placed before the old one is freed, so it cannot reuse block 5 and goes to the
  // end. Blocks 5-6 then become the first run of the chain: header to 5, and 5 to the end at 10.
  rewrite(1, std::string(1000, 't'));
  EXPECT_EQ(note_bytes(), block_field(8));
  EXPECT_EQ(memo_file().size(), 10u * 512);
  EXPECT_EQ(link_of(5), 10u);
  EXPECT_EQ(size_of(5), 2u);
  EXPECT_EQ(link_of(0), 5u);

  // Now the two-block run at 5 fits. Taking it leaves the chain empty, then the text at 8 is freed
  // and becomes the only run, so the file stays at 10 blocks.
  rewrite(1, std::string(1000, 't'));
  EXPECT_EQ(note_bytes(), block_field(5));
  EXPECT_EQ(link_of(8), 10u);
  EXPECT_EQ(size_of(8), 2u);
  EXPECT_EQ(link_of(0), 8u);
  EXPECT_EQ(memo_file().size(), 10u * 512);
  EXPECT_EQ(text_of(1), std::string(1000, 't'));
}

TEST_F(BlockMemo, FirstFitTakesALargerRunWholeAndKeepsTheChainWalkable) {
  // header -> 2 (1 block) -> 4 (3 blocks) -> 9 = end
  MemoImage memo = image(9, 2);
  memo.put_run(2, 4, 1);
  memo.put_run(4, 9, 3);
  memo.put_text4(1, "one");
  memo.put_text4(3, "three");
  open({block_field(1), block_field(3)}, memo);
  set(std::string(600, 'f'));  // covers 2 blocks: the run at 4
  ASSERT_EQ(vellum_write(&table_), 0);
  // 600 + 8 = 608 bytes need two blocks, so the one-block run at 2 is passed over. The run at 4 is
  // handed out with all three blocks; no remainder goes back into the chain.
  EXPECT_EQ(note_bytes(), block_field(4));
  EXPECT_EQ(link_of(2), 9u);  // the run's predecessor leads to its successor
  EXPECT_EQ(memo_file().size(), 9u * 512);
  set("tiny");  // fits the one-block run at 2
  ASSERT_EQ(vellum_write(&table_), 0);
  EXPECT_EQ(note_bytes(), block_field(2));
  // Run 2 was the last one left, so the header takes over its link and points to the end of the
  // file.
  EXPECT_EQ(link_of(0), 9u);
  EXPECT_EQ(text_of(1), "one");
  EXPECT_EQ(text_of(3), std::string(600, 'f'));
  EXPECT_EQ(text_of(4), "tiny");
}

// Reading record 1 leaves its memo reference in the field, but an append creates a new record and
// must not free those blocks, which record 1 still uses. Had they been freed, the header would
// link to block 1 instead of 4.
TEST_F(BlockMemo, AppendAfterReadingAnotherRecordFreesNothing) {
  MemoImage memo = image(3, 3);
  memo.put_text4(1, std::string(600, 'k'));
  open({block_field(1)}, memo);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  set("new");
  ASSERT_EQ(vellum_write(&table_), 0);
  EXPECT_EQ(note_bytes(), block_field(3));
  EXPECT_EQ(link_of(0), 4u);
  EXPECT_EQ(text_of(1), std::string(600, 'k'));
}

// The header's bytes 4-7 read like a run size; block 0 still never takes a text.
TEST_F(BlockMemo, TheHeaderIsNeverChosen) {
  MemoImage memo = image(2, 2);
  memo.put_u32(4, 100);
  open({}, memo);
  set("safe");
  ASSERT_EQ(vellum_write(&table_), 0);
  EXPECT_EQ(note_bytes(), block_field(2));
  // 512 is 0x0200, stored low byte first. The length argument is needed because the literal starts
  // with a zero byte.
  EXPECT_EQ(memo_file().substr(20, 2), std::string("\x00\x02", 2));
}

struct ChainCase {
  const char* what;
  MemoImage memo;
  const char* printed;
};

// Each case breaks the chain at or after block 2. The placement must give up with its own message,
// for an append and for an update, and leave both files as they were.
TEST(BlockMemoChain, DamagedChainsStopThePlacement) {
  // Every case starts from six blocks with the header linking to block 2, then applies its own
  // damage to that copy.
  auto with = [](auto change) { MemoImage m = image(6, 2); change(m); return m; };
  // The 2000-byte text needs (2000 + 8) / 512 + 1 = 4 blocks, more than the one-block runs here
  // offer, so the walk goes on until it meets the damage. In the last case block 6 holds only two
  // bytes, too few for a link and a size.
  const std::vector<ChainCase> cases = {
      {"leads into a text", with([](MemoImage& m) { m.put_text4(2, "text"); }),
       "error while writing to memo file, unexpected encounter\n"},
      {"loops", with([](MemoImage& m) { m.put_run(2, 3, 1); m.put_run(3, 2, 1); }),
       "error while writing to memo file, free chain loops or leaves the file\n"},
      {"back to the header", with([](MemoImage& m) { m.put_run(2, 0, 1); }),
       "error while writing to memo file, free chain loops or leaves the file\n"},
      {"leaves the file", with([](MemoImage& m) { m.put_run(2, 40, 1); }),
       "error while writing to memo file, free chain loops or leaves the file\n"},
      {"cut short", with([](MemoImage& m) { m.put_run(2, 6, 1); m.put(6 * 512, "ab"); }),
       "error while writing to memo file, unexpected EOF\n"},
  };
  for (const ChainCase& c : cases) {
    test::TempDir dir;
    std::string path = test::write_memo_table(dir, kVersion, {"0000000000"}, c.memo);
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
    FieldDesc& note = *find_field(table, "NOTE");
    ASSERT_EQ(vellum_go_to(&table, 1), 0);
    ASSERT_EQ(set_memo_text(table, note, std::string(2000, 'x').c_str()), 0);  // fits no run
    std::string table_before = dir.read("t.dbf");
    test::FaultInjectingFileServices services;
    EXPECT_LT(vellum_write(&table), 0) << c.what;  // refused: the text has no place
    EXPECT_EQ(services.output(), std::string(c.printed) + "memo field write failed") << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(table.record_buffer.data()) + note.data, 10), "0000000000");
    EXPECT_EQ(table.record_count(), 1u);
    // Reloads the record after the refused append, so the update starts from the stored memo
    // reference and not from what the failed call left.
    ASSERT_EQ(vellum_go_to(&table, 1), 0);
    ASSERT_EQ(set_memo_text(table, note, std::string(2000, 'x').c_str()), 0);
    services.clear_output();
    EXPECT_LT(vellum_update(&table), 0) << c.what;
    EXPECT_EQ(services.output(), std::string(c.printed) + "memo update failed") << c.what;
    EXPECT_EQ(dir.read("t.dbt"), c.memo.bytes) << c.what;  // nothing written
    EXPECT_EQ(dir.read("t.dbf"), table_before) << c.what;
    vellum_close(&table);
  }
}

// Another tool packs texts: notes4's record 8 holds 1,016 bytes (1,024 with
// its header) in blocks 10-11, and record 2's text starts at block 12. Freeing
// record 8 frees two blocks, not three.
TEST(BlockMemoFixture, FreedRunCoversOnlyTheOldTextsBlocks) {
  test::TempDir dir;
  std::string path = dir.copy_fixture("notes4.dbf");
  dir.copy_fixture("notes4.dbt");
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  FieldDesc& note = *find_field(table, "NOTE");
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  std::string record2 = note.memo_text;
  ASSERT_EQ(vellum_go_to(&table, 8), 0);
  ASSERT_EQ(set_memo_text(table, note, "short now"), 0);
  ASSERT_EQ(vellum_update(&table), 0);  // into the run at block 6; block 10 freed
  ASSERT_EQ(vellum_go_to(&table, 7), 0);
  // 1100 + 8 = 1108 bytes give 3 blocks. If the run freed at block 10 were counted as three, this
  // text would land there and overwrite record 2's text at block 12.
  ASSERT_EQ(set_memo_text(table, note, std::string(1100, 'w').c_str()), 0);  // covers 3 blocks
  ASSERT_EQ(vellum_update(&table), 0);
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  EXPECT_EQ(note.memo_text, record2);
  ASSERT_EQ(vellum_go_to(&table, 7), 0);
  EXPECT_EQ(note.memo_text, std::string(1100, 'w'));
  ASSERT_EQ(vellum_go_to(&table, 8), 0);
  EXPECT_EQ(note.memo_text, "short now");
  vellum_close(&table);
}

// Each 2000-byte text takes four blocks. The append fills blocks 1-4, the first update goes to 5-8
// and frees 1-4, and the second goes back to 1-4. From then on the two places alternate and the
// file stays at nine blocks.
TEST(BlockMemoLoop, RewriteLoopStopsGrowingTheFile) {
  test::TempDir dir = test::TempDir::in_memory();
  std::string path = test::write_memo_table(dir, kVersion, {}, image(1, 1));
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  FieldDesc& note = *find_field(table, "NOTE");
  const std::string text(2000, 'r');
  ASSERT_EQ(set_memo_text(table, note, text.c_str()), 0);
  ASSERT_EQ(vellum_write(&table), 0);
  size_t after_two = 0;
  for (int i = 1; i <= 10000; ++i) {
    ASSERT_EQ(set_memo_text(table, note, text.c_str()), 0);
    ASSERT_EQ(vellum_update(&table), 0);
    // By the second update both places exist, so any later growth means a freed run was not
    // reused.
    if (i == 2) after_two = dir.read("t.dbt").size();
  }
  EXPECT_EQ(dir.read("t.dbt").size(), after_two);
  ASSERT_EQ(vellum_go_to(&table, 1), 0);
  EXPECT_EQ(note.memo_text, text);
  vellum_close(&table);
}

TEST_F(BlockMemo, EngineAppendPlacesATextWithoutTouchingTheRecord) {
  open({"0000000000"}, image(2, 2));
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  set("through the engine");
  std::string record_before = note_bytes();
  // The return value is the block where the text starts. Storing it in the record is left to the
  // caller, so the field's bytes stay unchanged.
  EXPECT_EQ(append_block_memo(table_, note(), table_.memo_handle), 2);
  EXPECT_EQ(note_bytes(), record_before);
  EXPECT_EQ(link_of(0), 3u);
  EXPECT_EQ(block_memo_file_size(table_), 3 * 512);
  test::FaultInjectingFileServices services;
  EXPECT_LT(append_block_memo(table_, note(), 0), 0);  // no file under handle 0
}

// The last run's link names the end of the file, so an extension has to rewrite it (4 to 7, then 7
// to 8). Left behind, it would lead the chain into the added blocks.
TEST_F(BlockMemo, ExtendKeepsTheFreeRunsChained) {
  // header -> 2 (run of 1) -> 4 = end
  MemoImage memo = image(4, 2);
  memo.put_run(2, 4, 1);
  open({}, memo);
  EXPECT_EQ(extend_block_memo_file(table_, 4, 3), 0u);
  EXPECT_EQ(memo_file().size(), 7u * 512);
  // The header links to a run and not to the end, so it stays as it is; only the last link in the
  // chain moves.
  EXPECT_EQ(link_of(0), 2u);
  EXPECT_EQ(link_of(2), 7u);
  EXPECT_EQ(table_.memo_next_block, 5u);
  // The end moves on again.
  EXPECT_EQ(extend_block_memo_file(table_, 7, 1), 0u);
  EXPECT_EQ(link_of(2), 8u);
  test::FaultInjectingFileServices services;
  EXPECT_EQ(extend_block_memo_file(table_, 2, 1), kInvalidParameter);  // would cut texts off
  EXPECT_EQ(memo_file().size(), 8u * 512);
}

TEST_F(BlockMemo, PlacementFailuresLeaveTheRecordAsItWas) {
  MemoImage memo = image(3, 3);
  memo.put_text4(1, "old");
  open({block_field(1)}, memo);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  set("new");
  std::string memo_before = memo_file();
  test::FaultInjectingFileServices services;
  services.fail(Call::write, kDiskFull, 2);  // the new text's header, after the link that takes its blocks
  ASSERT_EQ(vellum_update(&table_), kTextHeaderWriteFailed);
  EXPECT_EQ(services.output(), "error while writing to memo file 39\nmemo update failed");
  EXPECT_EQ(note_bytes(), block_field(1));
  EXPECT_EQ(text_of(1), "old");
  // The link written before the failure must be put back as well, or block 3 would be lost to the
  // chain. Comparing the whole file shows that nothing remains of the attempt.
  EXPECT_EQ(memo_file(), memo_before);
}

TEST_F(BlockMemo, SetfldCountsTextBlocks) {
  open({}, image(1, 1, 1024));
  set(std::string(1023, 'x'));
  // The count leaves out the 8-byte header: 1023 / 1024 + 1 = 1, where 1023 + 8 = 1031 bytes would
  // need two blocks. Likewise 5000 / 1024 + 1 = 5.
  EXPECT_EQ(note().memo_used_blocks, 1);
  set(std::string(5000, 'x'));
  EXPECT_EQ(note().memo_used_blocks, 5);
  EXPECT_EQ(note().memo_alloc_blocks, 5);
  EXPECT_GE(note().memo_text.capacity(), 5u * 1024);
  EXPECT_EQ(note().memo_changed, 0);
}

// An empty memo file is one header block whose link is 1, the end of the file. In the block layout
// that header is as large as the chosen block size, 1024 bytes here.
TEST(MemoCreate, EmptyFilesOfBothLayouts) {
  test::TempDir dir;
  ASSERT_EQ(create_memo_file(dir.path("a.dbt").c_str(), kMemoLayout512, 0), 0);
  std::string a = dir.read("a.dbt");
  EXPECT_EQ(a.size(), 512u);
  EXPECT_EQ(u32_at(a, 0), 1u);
  ASSERT_EQ(create_memo_file(dir.path("b.dbt").c_str(), kMemoLayoutBlocks, 1024), 0);
  std::string b = dir.read("b.dbt");
  EXPECT_EQ(b.size(), 1024u);
  EXPECT_EQ(u32_at(b, 0), 1u);
  EXPECT_EQ(b.substr(20, 2), std::string("\x00\x04", 2));
  test::FaultInjectingFileServices services;
  EXPECT_EQ(create_memo_file(dir.path("c.dbt").c_str(), kMemoLayoutBlocks, 1000), 160);
  EXPECT_EQ(services.output(), "Memo block size 1000 is not a multiple of 512 ");
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// The memo layout passed to create_table decides the version byte of the table and the block size
// of the .dbt made beside it.
TEST(MemoCreate, ATableWithMemoFieldsGetsItsMemoFileAndVersion) {
  test::TempDir dir;
  std::string problem;
  NewMemoFile blocks{kMemoLayoutBlocks, 1024};
  ASSERT_EQ(create_table(dir.path("n.dbf").c_str(), {{"ID", 'N', 4, 0}, {"NOTE", 'M', 10, 0}}, problem, blocks), 0)
      << problem;
  EXPECT_EQ(static_cast<uint8_t>(dir.read("n.dbf")[0]), 0x8B);
  EXPECT_EQ(dir.read("n.dbt").size(), 1024u);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("n.dbf").c_str()), 0);
  EXPECT_EQ(table.memo_block_size, 1024);
  vellum_close(&table);

  NewMemoFile odd{kMemoLayoutBlocks, 1000};
  EXPECT_EQ(create_table(dir.path("o.dbf").c_str(), {{"NOTE", 'M', 10, 0}}, problem, odd), kNewFieldsRefused);
  EXPECT_EQ(problem, "memo block size 1000 is not a multiple of 512");
  // A refused memo block size must not leave a table behind that has a memo field but no memo
  // file.
  EXPECT_FALSE(std::filesystem::exists(dir.path("o.dbf")));
}

}  // namespace
}  // namespace quillbox
