/*
 * Builds small table images in memory from fixed fields and records, shared by the fuzz targets
 * and the seed maker so that seeds fit; input bytes shape just the memo table.
 */
#include "fuzz_tables.h"

#include <cstdio>

namespace quillbox::fuzz {
namespace {

// A digit byte below 0xE0 names a small block number (most of them inside a
// small memo file); above, it gives a blank field or a malformed number.
std::string block_digits(uint8_t byte) {
  // The blank stays first: the seed maker writes 0xE0 for a blank field, and 0xE0 % 8 is 0.
  static const char* const odd[] = {"", "-3", "4294967295", "9999999999", "  +7", "12abc", "0", "1 2"};
  char digits[16];
  if (byte < 0xE0) {
    // Bytes 5 and 29 both give block 5; seeds need bytes below 24 to map to themselves.
    std::snprintf(digits, sizeof digits, "%10u", unsigned{byte % 24u});
    return digits;
  }
  return odd[byte % 8];
}

}  // namespace

// The seed maker reads NOTE's digits at record offset 9 (flag plus NAME's 8), so these widths
// can't change alone.
std::vector<Field> memo_fields() { return {{"NAME", 'C', 8}, {"NOTE", 'M', 10}, {"MORE", 'M', 10}}; }

std::vector<uint8_t> memo_table(uint8_t version_byte, const uint8_t* digit_bytes) {
  std::vector<Field> fields = memo_fields();
  std::vector<std::string> records;
  for (size_t r = 0; r < kMemoRecords; ++r) {
    records.push_back(record_of(fields, {"REC" + std::to_string(r + 1), block_digits(digit_bytes[2 * r]),
                                         block_digits(digit_bytes[2 * r + 1])}));
  }
  return table_image((version_byte & 1) ? 0x8B : 0x83, fields, records, false);
}

std::vector<Field> mdx_fields() { return {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}}; }

std::vector<std::string> mdx_records() {
  std::vector<Field> fields = mdx_fields();
  // SMITH repeats with another BORN, so NAME has a duplicate key while NAME+BORN stays unique.
  return {record_of(fields, {"SMITH", "   12.50", "19700101"}),
          record_of(fields, {"JONES", "  -3.00", "19851231"}),
          record_of(fields, {"ADAMS", " 1000.00", "20000229"}),
          record_of(fields, {"SMITH", "    0.00", "        "}),
          record_of(fields, {"", "", "19991111"}),
          record_of(fields, {"BROWN", "99999.99", "20240101"})};
}

std::vector<uint8_t> mdx_table() { return table_image(0x03, mdx_fields(), mdx_records(), true); }
std::vector<uint8_t> ndx_table() { return table_image(0x03, mdx_fields(), mdx_records(), false); }

}  // namespace quillbox::fuzz
