// Taking a change back: a journal opened inside another hands what it kept
// to the outer one, whose undo puts back the bytes and the size of every file
// as they stood when it opened, journal after journal on the thread.
#include "platform/write_journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace quillbox {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteJournal, AnOuterUndoTakesBackWhatAnInnerJournalHandedIt) {
  test::TempDir dir;
  const std::string a = dir.write("a.dat", "0123456789"), b = dir.write("b.dat", "abcdefgh");
  FileHandle ha = 0, hb = 0;
  uint32_t action = 0;
  ASSERT_EQ(DosOpen(a.c_str(), kExistsOpen, kAccessReadWrite | kDenyNone, &ha, &action), kOk);
  ASSERT_EQ(DosOpen(b.c_str(), kExistsOpen, kAccessReadWrite | kDenyNone, &hb, &action), kOk);
  for (int round = 1; round <= 2; ++round) {  // the second journal works on the first one's storage
    WriteJournal outer;
    ASSERT_EQ(write_at(ha, 1, "AB", 2), kOk);
    {
      WriteJournal inner;
      ASSERT_EQ(write_at(ha, 6, "CD", 2), kOk);
      ASSERT_EQ(write_at(hb, 2, "XYZ", 3), kOk);
      ASSERT_EQ(write_at(ha, 9, "EFG", 3), kOk);  // past the end
      const char known[] = "gh";
      ASSERT_EQ(write_replacing(hb, 6, "QR", known, 2), kOk);
    }
    ASSERT_EQ(write_at(hb, 0, "!", 1), kOk);
    EXPECT_EQ(contents(a), "0AB345CD8EFG") << round;
    EXPECT_EQ(contents(b), "!bXYZfQR") << round;
    EXPECT_TRUE(outer.undo().empty()) << round;
    EXPECT_EQ(contents(a), "0123456789") << round;
    EXPECT_EQ(contents(b), "abcdefgh") << round;
  }
  DosClose(ha);
  DosClose(hb);
}

}  // namespace
}  // namespace quillbox
