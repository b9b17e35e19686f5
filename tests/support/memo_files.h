// Test-only: builds memo files byte by byte and small tables beside them,
// so tests can make exactly the memo file (or the damaged one) they need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/table.h"
#include "support/temp_dir.h"

namespace quillbox::test {

// A memo file image; grows as bytes are put behind its end.
struct MemoImage {
  std::string bytes;
  uint32_t bs;

  // An image of `blocks` zero blocks of `bs` bytes.
  MemoImage(uint32_t blocks, uint32_t bs);
  void put(size_t offset, const std::string& data);
  void put_u32(size_t offset, uint32_t value);
  // A 512-layout text at `block`, ended by 1A 1A.
  void put_text3(uint32_t block, const std::string& text);
  // A block-header text at `block`: FF FF 08 00, length + 8, the text.
  void put_text4(uint32_t block, const std::string& text);
  // A free run at `block`: link and size.
  void put_run(uint32_t block, uint32_t link, uint32_t size);
};

// Writes t.dbf (fields ID C(4), NOTE M(10); version 0x83 or 0x8B) whose
// records' NOTE fields hold `notes` (block numbers as the record stores them),
// and t.dbt with the image's bytes. Gives the table's path.
std::string write_memo_table(const TempDir& dir, uint8_t version,
                             const std::vector<std::string>& notes, const MemoImage& memo);

// "%10.10d" of a block number, as a record stores it.
std::string block_field(uint32_t block);

uint32_t u32_at(const std::string& bytes, size_t offset);

// A table t.dbf with one memo field NOTE over a memo image, open for a test;
// `kVersion` picks the layout (0x83 or 0x8B).
template <uint8_t kVersion>
class MemoTableTest : public ::testing::Test {
 protected:
  // Opens t.dbf with the given NOTE fields over the memo image.
  void open(const std::vector<std::string>& notes, const MemoImage& memo);
  void TearDown() override;
  FieldDesc& note() { return *find_field(table_, "NOTE"); }
  // The ten bytes of the record's NOTE field.
  std::string note_bytes() {
    return std::string(reinterpret_cast<const char*>(table_.record_buffer.data()) + note().data, 10);
  }
  std::string memo_file() { return dir_.read("t.dbt"); }
  void set(const std::string& text);

  TempDir dir_;
  std::string path_;
  vellumData table_;
};

extern template class MemoTableTest<0x83>;
extern template class MemoTableTest<0x8B>;

}  // namespace quillbox::test
