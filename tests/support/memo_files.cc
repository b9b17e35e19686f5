#include "support/memo_files.h"

#include <cstdio>

#include "class/methods.h"
#include "memo/memo_phases.h"
#include "support/table_writer.h"

namespace quillbox::test {

MemoImage::MemoImage(uint32_t blocks, uint32_t block_size)
    : bytes(size_t{blocks} * block_size, '\0'), bs(block_size) {}

void MemoImage::put(size_t offset, const std::string& data) {
  if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size(), '\0');
  bytes.replace(offset, data.size(), data);
}

void MemoImage::put_u32(size_t offset, uint32_t value) {
  std::string le(4, '\0');
  for (int i = 0; i < 4; ++i) le[i] = static_cast<char>(value >> (8 * i));
  put(offset, le);
}

void MemoImage::put_text3(uint32_t block, const std::string& text) {
  put(size_t{block} * bs, text + "\x1a\x1a");
}

void MemoImage::put_text4(uint32_t block, const std::string& text) {
  put(size_t{block} * bs, std::string("\xff\xff\x08\x00", 4));
  put_u32(size_t{block} * bs + 4, static_cast<uint32_t>(text.size() + 8));
  put(size_t{block} * bs + 8, text);
}

void MemoImage::put_run(uint32_t block, uint32_t link, uint32_t size) {
  put_u32(size_t{block} * bs, link);
  put_u32(size_t{block} * bs + 4, size);
}

std::string write_memo_table(const TempDir& dir, uint8_t version,
                             const std::vector<std::string>& notes, const MemoImage& memo) {
  TableSpec spec;
  spec.version = version;
  spec.fields = {{"ID", 'C', 4}, {"NOTE", 'M', 10}};
  for (size_t i = 0; i < notes.size(); ++i) {
    spec.records.push_back(record(spec, {std::to_string(i + 1), notes[i]}));
  }
  std::string path = dir.path("t.dbf");
  write_table(path, spec);
  dir.write("t.dbt", memo.bytes);
  return path;
}

std::string block_field(uint32_t block) {
  char digits[11];
  std::snprintf(digits, sizeof digits, "%10.10u", block);
  return digits;
}

uint32_t u32_at(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return v;
}

template <uint8_t kVersion>
void MemoTableTest<kVersion>::open(const std::vector<std::string>& notes, const MemoImage& memo) {
  path_ = write_memo_table(dir_, kVersion, notes, memo);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0) << vellum_whaterror(&table_);
  ASSERT_NE(table_.memo_handle, 0u);
}

template <uint8_t kVersion>
void MemoTableTest<kVersion>::TearDown() {
  vellum_close(&table_);
}

template <uint8_t kVersion>
void MemoTableTest<kVersion>::set(const std::string& text) {
  ASSERT_EQ(set_memo_text(table_, note(), text.c_str()), 0);
}

template class MemoTableTest<0x83>;
template class MemoTableTest<0x8B>;

}  // namespace quillbox::test
