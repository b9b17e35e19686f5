// The FoxPro family's fields as getfld gives them: binary numbers, date and
// time, currency, varying fields and null flags; what field_is_null and
// field_is_binary say; fields reached by number where names repeat.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/coding.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::FieldSpec;
using test::TableSpec;

constexpr uint8_t kVisualFoxPro = 0x30;
constexpr size_t kBacklink = 263;
constexpr uint32_t kLeapDay2024 = 2460370;  // Julian day number of 2024-02-29

std::string le32(uint32_t v) {
  std::string bytes(4, '\0');
  put_u32(reinterpret_cast<uint8_t*>(bytes.data()), v);
  return bytes;
}
std::string le64(uint64_t v) { return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32)); }
std::string f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return le64(bits);
}

class FoxProFields : public ::testing::Test {
 protected:
  void open(const TableSpec& spec) {
    std::string path = dir_.path("t.dbf");
    test::write_table(path, spec);
    ASSERT_EQ(open_table_read_only(table_, path.c_str()), 0) << vellum_whaterror(&table_);
  }
  void TearDown() override { close_table_read_only(table_); }
  std::string text(int field) {
    std::string value;
    EXPECT_EQ(vellum_getfld_at(&table_, field, value), 0) << vellum_whaterror(&table_);
    return value;
  }
  test::TempDir dir_;
  vellumData table_;
};

struct Case {
  char type;
  uint8_t width;
  std::string bytes;
  std::string text;
  bool null;
};

TEST_F(FoxProFields, BinaryTypesReadAsText) {
  const std::vector<Case> cases = {
      {'I', 4, le32(static_cast<uint32_t>(-5000)), "-5000", false},
      {'I', 4, le32(0x80000000u), "-2147483648", false},
      {'+', 4, le32(7), "7", false},
      {'Y', 8, le64(static_cast<uint64_t>(-123456)), "-12.3456", false},
      {'Y', 8, le64(5), "0.0005", false},
      {'Y', 8, le64(0x8000000000000000u), "-922337203685477.5808", false},
      {'B', 8, f64(0.1), "0.1", false},
      {'O', 8, f64(-1.5e300), "-1.5e+300", false},
      {'B', 8, f64(123456.789), "123456.789", false},
      {'T', 8, le32(kLeapDay2024) + le32(49507250), "20240229134507.250", false},
      {'@', 8, le32(kLeapDay2024) + le32(0), "20240229000000", false},
      {'T', 8, le32(1721426) + le32(86399000), "00010101235959", false},
      {'T', 8, std::string(8, '\0'), std::string(14, ' '), true},
      {'T', 8, std::string(8, ' '), std::string(14, ' '), true},
      {'I', 3, "abc", "abc", false},  // not the width of its type: carried as text
  };
  for (const Case& c : cases) {
    TableSpec spec;
    spec.version = kVisualFoxPro;
    spec.header_extra = kBacklink;
    spec.fields = {{"F", c.type, c.width}};
    spec.records = {" " + c.bytes};
    open(spec);
    ASSERT_EQ(vellum_go_to(&table_, 1), 0);
    EXPECT_EQ(text(1), c.text) << c.type << " " << c.text;
    EXPECT_EQ(field_is_null(table_, 1), c.null) << c.type << " " << c.text;
    EXPECT_FALSE(field_is_binary(table_, 1));
    close_table_read_only(table_);
  }
}

// getfld's contract gives other type letters width + 1 bytes; a longer text
// is cut to that and refused, never written past it.
TEST_F(FoxProFields, GetfldByNameKeepsToTheBufferItsContractGives) {
  TableSpec spec;
  spec.version = kVisualFoxPro;
  spec.fields = {{"N", 'I', 4}, {"T", 'T', 8}};
  spec.records = {" " + le32(0x80000000u) + le32(kLeapDay2024) + le32(49507250)};
  open(spec);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  for (const auto& [name, room, whole] : {std::tuple{"N", 5, "-2147483648"}, std::tuple{"T", 9, "20240229134507.250"}}) {
    std::string buffer(32, '#');
    EXPECT_EQ(vellum_getfld(&table_, name, buffer.data()), 1);
    EXPECT_EQ(buffer.substr(0, room), std::string(whole, room - 1) + '\0') << name;
    EXPECT_EQ(buffer.substr(room), std::string(32 - room, '#')) << name;
    EXPECT_EQ(std::string(vellum_whaterror(&table_)),
              "Field value needs a buffer of " + std::to_string(std::strlen(whole) + 1) + " bytes");
  }
}

TEST_F(FoxProFields, DateAndTimeOutsideItsRangeIsRefused) {
  for (const std::string& bytes : {le32(5) + le32(0), le32(kLeapDay2024) + le32(86400000)}) {
    TableSpec spec;
    spec.version = kVisualFoxPro;
    spec.fields = {{"T", 'T', 8}};
    spec.records = {" " + bytes};
    open(spec);
    ASSERT_EQ(vellum_go_to(&table_, 1), 0);
    std::string value;
    EXPECT_EQ(vellum_getfld_at(&table_, 1, value), 1);
    EXPECT_STREQ(vellum_whaterror(&table_), "Bad date and time found");
    EXPECT_EQ(value, std::string(14, ' '));
    close_table_read_only(table_);
  }
}

TEST_F(FoxProFields, DoublesAreBinaryOnlyInVisualFoxPro) {
  TableSpec spec;  // dBASE III: a B field is text there
  spec.fields = {{"B", 'B', 8}};
  spec.records = {" 12345678"};
  open(spec);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(text(1), "12345678");
}

// Nullable NICK (bit 0), varying V (bit 1), nullable varying W (bits 2 and
// 3), varbinary Q (bit 4), in a _NullFlags field of one byte.
TableSpec nullable_table() {
  TableSpec spec;
  spec.version = kVisualFoxPro;
  spec.header_extra = kBacklink;
  spec.fields = {{"NICK", 'C', 5, 0, 0x02}, {"V", 'V', 6}, {"W", 'V', 4, 0, 0x02}, {"Q", 'Q', 4, 0, 0x04},
                 {"N", 'N', 4}, {"_NullFlags", '0', 1, 0, 0x05}};
  spec.records = {
      std::string(" abc  ab\0\0\0\x02wxyz\x00\x01\x02\x03  42", 1 + 5 + 6 + 4 + 4 + 4) + "\x02",
      std::string(" abc  abcdefwx\0\x02q\0\0\x01    ", 1 + 5 + 6 + 4 + 4 + 4) + "\x1d",
  };
  return spec;
}

TEST_F(FoxProFields, NullFlagsAndVaryingLengths) {
  open(nullable_table());
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(text(1), "abc  ");
  EXPECT_FALSE(field_is_null(table_, 1));
  EXPECT_EQ(text(2), "ab");  // shorter than the field: its length in the last byte
  EXPECT_EQ(text(3), "wxyz");
  EXPECT_EQ(text(4), std::string("\0\1\2\3", 4));
  EXPECT_TRUE(field_is_binary(table_, 4));
  EXPECT_EQ(text(5), "42");

  ASSERT_EQ(vellum_go_to(&table_, 2), 0);  // flags 0b11101
  EXPECT_EQ(text(1), "");
  EXPECT_TRUE(field_is_null(table_, 1));
  EXPECT_EQ(text(2), "abcdef");  // full: its length bit is clear
  EXPECT_TRUE(field_is_null(table_, 3));
  EXPECT_EQ(text(4), "q");
  EXPECT_TRUE(field_is_null(table_, 5));  // a blank number
  EXPECT_EQ(text(5), "0");                // which getfld still gives as 0
}

TEST_F(FoxProFields, BlankValuesAreNull) {
  TableSpec spec;
  spec.fields = {{"C", 'C', 3}, {"N", 'N', 5}, {"D", 'D', 8}, {"L", 'L', 1}, {"M", 'M', 10}};
  spec.records = {test::record(spec, {"", "", "", "?", ""}),
                  test::record(spec, {"", "*****", "00000000", " ", "0000000000"}),
                  test::record(spec, {"x", "    0", "20240229", "F", ""})};
  open(spec);
  const std::vector<std::vector<bool>> nulls = {
      {false, true, true, true, true}, {false, true, true, true, true}, {false, false, false, false, true}};
  for (int record = 1; record <= 3; ++record) {
    ASSERT_EQ(vellum_go_to(&table_, record), 0);
    for (int field = 1; field <= 5; ++field) {
      EXPECT_EQ(field_is_null(table_, field), nulls[record - 1][field - 1]) << record << " " << field;
    }
  }
  EXPECT_FALSE(field_is_null(table_, 6));  // no such field
}

TEST_F(FoxProFields, RepeatedNamesAreReachedByNumber) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 3}, {"NAME", 'C', 3}, {"name", 'N', 2}};
  spec.records = {test::record(spec, {"one", "two", " 3"})};
  open(spec);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(text(1), "one");
  EXPECT_EQ(text(2), "two");
  EXPECT_EQ(text(3), "3");
  char first[8];
  ASSERT_EQ(vellum_getfld(&table_, "NAME", first), 0);
  EXPECT_STREQ(first, "one");  // by name: the first field of that name
  std::string none;
  EXPECT_EQ(vellum_getfld_at(&table_, 4, none), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unknown field");
  EXPECT_EQ(vellum_getfld_at(&table_, 0, none), 1);
}

TEST_F(FoxProFields, LayoutReportsCodePageAndMemoFields) {
  TableSpec spec = nullable_table();
  spec.code_page = 0x65;
  spec.fields.insert(spec.fields.begin(), FieldSpec{"NOTE", 'G', 4});
  for (std::string& r : spec.records) r.insert(1, std::string(4, '\0'));
  open(spec);
  TableLayout layout = table_layout(table_);
  EXPECT_EQ(layout.code_page, 0x65);
  EXPECT_EQ(layout.memo_layout, kMemoLayoutFoxPro);
  EXPECT_TRUE(layout.fields[0].memo);
  EXPECT_FALSE(layout.fields[1].memo);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_TRUE(field_is_null(table_, 1));  // names no block
}

}  // namespace
}  // namespace quillbox
