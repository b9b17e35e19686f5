// getfld and setfld on every field type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "class/methods.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::TableSpec;

TableSpec all_types() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10},   {"AMOUNT", 'N', 8, 2}, {"QTY", 'N', 5},  {"BIG", 'N', 12},
                 {"BORN", 'D', 8},    {"OK", 'L', 1},        {"RATE", 'F', 6, 1}, {"PIC", 'P', 4}};
  spec.records = {test::record(spec, {"ANNA", "  123.40", "   42", "  1234567890", "19991231", "T",
                                      "   2.5", "ab"}),
                  test::record(spec, {"", "", "", "", "", "", "", ""})};
  return spec;
}

class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path("t.dbf");
    test::write_table(path_, all_types());
    ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
    ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  }
  void TearDown() override { vellum_close(&table_); }

  std::string get(const char* name) {
    char value[64];
    std::memset(value, '#', sizeof value);
    EXPECT_EQ(vellum_getfld(&table_, name, value), 0) << name << ": " << vellum_whaterror(&table_);
    return value;
  }
  // The stored bytes of a field in the record buffer.
  std::string bytes(const char* name) {
    FieldDesc* field = find_field(table_, name);
    return std::string(reinterpret_cast<const char*>(table_.record_buffer.data()) + field->data, field->width);
  }

  test::TempDir dir_;
  std::string path_;
  vellumData table_;
};

TEST_F(Fields, GetGivesEachTypeAsText) {
  EXPECT_EQ(get("NAME"), "ANNA      ");
  EXPECT_EQ(get("amount"), "123.40   ");  // width + 1 characters, left-justified
  EXPECT_EQ(get("QTY"), "42");
  EXPECT_EQ(get("BIG"), "1234567890   ");
  EXPECT_EQ(get("BORN"), "19991231");
  EXPECT_EQ(get("OK"), "T");
  EXPECT_EQ(get("RATE"), "2.5    ");
  EXPECT_EQ(get("PIC"), "ab  ");
  EXPECT_STREQ(vellum_whaterror(&table_), "");
}

TEST_F(Fields, BlankFieldsReadAsEmptyValues) {
  ASSERT_EQ(vellum_go_to(&table_, 2), 0);
  EXPECT_EQ(get("QTY"), "0");
  EXPECT_EQ(get("AMOUNT"), "0.00     ");
  EXPECT_EQ(get("BORN"), "        ");
  EXPECT_EQ(get("OK"), " ");
}

TEST_F(Fields, SetStoresEachTypeInItsForm) {
  struct Case { const char* field; const char* value; const char* stored; };
  for (Case c : {Case{"NAME", "BOB", "BOB       "}, {"NAME", "ABCDEFGHIJKL", "ABCDEFGHIJ"},
                 {"QTY", "42", "   42"}, {"QTY", " +007 ", "    7"}, {"QTY", "-9999", "-9999"},
                 {"QTY", "99999", "99999"}, {"QTY", "2.5", "    3"}, {"QTY", "-2.5", "   -3"},
                 {"QTY", "-0.4", "    0"}, {"AMOUNT", "12.345", "   12.35"}, {"AMOUNT", "9999.995", "10000.00"},
                 {"AMOUNT", "-1.5", "    -1.5"}, {"AMOUNT", ".5", "     0.5"}, {"AMOUNT", "5.", "       5"},
                 {"AMOUNT", "   ", "        "}, {"BIG", "123456789012", "123456789012"},
                 // numbers already in their stored shape, and ones just outside it
                 {"QTY", "0", "    0"}, {"QTY", "-0", "    0"}, {"QTY", "00", "    0"}, {"QTY", "12345", "12345"},
                 {"AMOUNT", "12.34", "   12.34"}, {"AMOUNT", "-0.50", "   -0.50"}, {"AMOUNT", "-0.00", "    0.00"},
                 {"AMOUNT", "00.5", "     0.5"}, {"AMOUNT", "-12.3", "   -12.3"}, {"AMOUNT", "-.5", "    -0.5"},
                 {"RATE", "0.25", "   0.3"}, {"RATE", "", "      "},
                 {"BORN", "20240229", "20240229"}, {"BORN", "0", "        "}, {"BORN", "99991231", "99991231"},
                 {"BORN", "00010101", "00010101"}, {"BORN", "", "        "},
                 {"OK", "yes", "T"}, {"OK", "0", "F"}, {"OK", "t", "T"}, {"OK", "n", "F"}, {"OK", "Y", "T"},
                 {"OK", "?", "?"}, {"OK", "", " "}, {"OK", "  ", " "}}) {
    EXPECT_EQ(vellum_setfld(&table_, c.field, c.value), 0) << c.field << "=" << c.value << ": "
                                                           << vellum_whaterror(&table_);
    EXPECT_EQ(bytes(c.field), c.stored) << c.field << "=" << c.value;
    EXPECT_STREQ(vellum_whaterror(&table_), "");
  }
}

// A value the field can't take is refused, with a text naming the field; the
// field keeps its bytes. Digits are never cut; rounding to the decimals is
// all that is done.
TEST_F(Fields, SetRefusesValuesTheFieldCantTake) {
  struct Case { const char* field; const char* value; const char* text; };
  for (Case c : {Case{"QTY", "1234567", "Value 1234567 does not fit field QTY (N, width 5)"},
                 {"QTY", "-99999", "Value -99999 does not fit field QTY (N, width 5)"},
                 {"QTY", "99999.5", "Value 99999.5 does not fit field QTY (N, width 5)"},
                 {"AMOUNT", "1234567.891", "Value 1234567.891 does not fit field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "123456.78", "Value 123456.78 does not fit field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "-12345678", "Value -12345678 does not fit field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "abc", "Value abc is not a number for field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "1e3", "Value 1e3 is not a number for field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "1.2.3", "Value 1.2.3 is not a number for field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "- 5", "Value - 5 is not a number for field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "-", "Value - is not a number for field AMOUNT (N, width 8, 2 decimals)"},
                 {"AMOUNT", "12 34", "Value 12 34 is not a number for field AMOUNT (N, width 8, 2 decimals)"},
                 {"RATE", "nan", "Value nan is not a number for field RATE (F, width 6, 1 decimals)"},
                 {"BORN", "abcdefgh", "Value abcdefgh is not a date for field BORN (D, width 8)"},
                 {"BORN", "20230229", "Value 20230229 is not a date for field BORN (D, width 8)"},
                 {"BORN", "2023-01-01", "Value 2023-01-01 is not a date for field BORN (D, width 8)"},
                 {"OK", "X", "Value X is not a logical (T, F, Y, N or ?) for field OK (L, width 1)"},
                 {"OK", "maybe", "Value maybe is not a logical (T, F, Y, N or ?) for field OK (L, width 1)"}}) {
    std::vector<uint8_t> before = table_.record_buffer;
    EXPECT_EQ(vellum_setfld(&table_, c.field, c.value), 1) << c.field << "=" << c.value;
    EXPECT_STREQ(vellum_whaterror(&table_), c.text);
    EXPECT_EQ(table_.record_buffer, before) << c.field << "=" << c.value;
  }
}

TEST_F(Fields, SetChangesOnlyItsOwnField) {
  std::vector<uint8_t> before = table_.record_buffer;
  ASSERT_EQ(vellum_setfld(&table_, "OK", "n"), 0);
  FieldDesc* ok = find_field(table_, "OK");
  for (size_t i = 0; i < before.size(); ++i) {
    if (i != ok->data) {
      EXPECT_EQ(table_.record_buffer[i], before[i]) << i;
    }
  }
}

TEST_F(Fields, RefusalsAndWarnings) {
  char value[64];
  EXPECT_EQ(vellum_getfld(&table_, "NOPE", value), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unknown field");
  EXPECT_EQ(vellum_setfld(&table_, "NOPE", "x"), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unknown field");

  std::vector<uint8_t> before = table_.record_buffer;
  EXPECT_EQ(vellum_setfld(&table_, "PIC", "zz"), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Bad field type when getting field value");
  EXPECT_EQ(table_.record_buffer, before);

  std::memcpy(table_.record_buffer.data() + find_field(table_, "BORN")->data, "20230230", 8);
  EXPECT_EQ(vellum_getfld(&table_, "BORN", value), 1);
  EXPECT_STREQ(value, "        ");
  EXPECT_EQ(bytes("BORN"), "20230230");  // reading never changes the record
  EXPECT_EQ(vellum_getfld(&table_, "NAME", value), 0);
  EXPECT_STREQ(vellum_whaterror(&table_), "");  // each call starts with an empty text
}

TEST_F(Fields, FormattedDatesFollowTheProcessSetting) {
  date_style = 1;
  date_order = kDateOrderDayMonthYear;
  EXPECT_EQ(get("BORN"), "31/12/99");
  EXPECT_EQ(vellum_setfld(&table_, "BORN", "01/02/03"), 0);
  EXPECT_EQ(bytes("BORN"), "19030201");
  date_style = 0;
  date_order = 0;
}

// getfld, the sized getfld and getfld by number give one text for any bytes
// a field holds (the first two write most texts straight to the caller's
// buffer, the last through a string).
TEST_F(Fields, EveryWayOfGettingAFieldGivesTheSameText) {
  struct Case {
    const char* field;
    std::string bytes;
  };
  const Case cases[] = {
      {"NAME", std::string("AN\0NA     ", 10)}, {"NAME", "  lead    "},
      {"AMOUNT", "   -1.50"}, {"AMOUNT", "  007.00"}, {"AMOUNT", "    1e3 "}, {"AMOUNT", "   -0.00"},
      {"AMOUNT", "****.***"}, {"QTY", "  -42"},   {"QTY", "  4 2"},    {"BIG", "123456789012"},
      {"BORN", "20240229"}, {"BORN", "20230229"}, {"BORN", "        "}, {"BORN", std::string("2024\0\0\0\0", 8)},
      {"OK", std::string("\0", 1)}, {"OK", "?"},  {"RATE", "  -2.5"},  {"PIC", "ab  "},
  };
  for (const Case& c : cases) {
    FieldDesc* field = find_field(table_, c.field);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(c.bytes.size(), field->width) << c.field;
    std::memcpy(table_.record_buffer.data() + field->data, c.bytes.data(), field->width);
    const int number = static_cast<int>(field - table_.field_table.data()) + 1;
    std::string whole;
    const int16_t rc = vellum_getfld_at(&table_, number, whole);
    const std::string error = vellum_whaterror(&table_);
    char plain[64], sized[64];
    std::memset(plain, '#', sizeof plain);
    std::memset(sized, '#', sizeof sized);
    EXPECT_EQ(vellum_getfld(&table_, c.field, plain), rc) << c.field << " " << c.bytes;
    EXPECT_EQ(plain, whole) << c.field << " " << c.bytes;
    EXPECT_EQ(vellum_getfld_sized(&table_, c.field, sized, sizeof sized), rc) << c.field << " " << c.bytes;
    EXPECT_EQ(sized, whole) << c.field << " " << c.bytes;
    EXPECT_EQ(vellum_whaterror(&table_), error) << c.field << " " << c.bytes;
  }
}

TEST_F(Fields, SizedGetNeverWritesPastTheBuffer) {
  char value[8];
  std::memset(value, '#', sizeof value);
  EXPECT_EQ(vellum_getfld_sized(&table_, "NAME", value, 5), 1);
  EXPECT_STREQ(value, "ANNA");
  EXPECT_EQ(value[5], '#');
  EXPECT_STREQ(vellum_whaterror(&table_), "Field value needs a buffer of 11 bytes");
  EXPECT_EQ(vellum_getfld_sized(&table_, "QTY", value, 3), 0);
  EXPECT_STREQ(value, "42");
  EXPECT_EQ(vellum_getfld_sized(&table_, "QTY", value, 0), 1);
  EXPECT_EQ(vellum_getfld_sized(&table_, "NOPE", value, sizeof value), 1);
  EXPECT_STREQ(vellum_whaterror(&table_), "Unknown field");
}

// A number the field's bytes spell in exponent form is far longer than the
// field: the sized form still stays inside its buffer.
TEST(HostileNumbers, LongNumberTextStaysInsideTheSizedBuffer) {
  test::TempDir dir;
  TableSpec spec;
  spec.fields = {{"N", 'N', 10, 2}};
  spec.records = {test::record(spec, {"1e300"})};
  test::write_table(dir.path("t.dbf"), spec);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table, 1), 0);
  char value[16];
  EXPECT_EQ(vellum_getfld_sized(&table, "N", value, sizeof value), 1);
  EXPECT_EQ(std::strlen(value), sizeof value - 1);
  vellum_close(&table);
}

TEST_F(Fields, WrittenValuesReadBackAfterReopening) {
  ASSERT_EQ(vellum_setfld(&table_, "NAME", "Zoe"), 0);
  ASSERT_EQ(vellum_setfld(&table_, "QTY", "7"), 0);
  ASSERT_EQ(vellum_update(&table_), 0);
  ASSERT_EQ(vellum_setfld(&table_, "NAME", "Yann"), 0);
  ASSERT_EQ(vellum_write(&table_), 0);
  ASSERT_EQ(vellum_close(&table_), 0);
  ASSERT_EQ(vellum_open(&table_, path_.c_str()), 0);
  ASSERT_EQ(vellum_go_to(&table_, 1), 0);
  EXPECT_EQ(get("NAME"), "Zoe       ");
  EXPECT_EQ(get("QTY"), "7");
  ASSERT_EQ(vellum_go_to(&table_, 3), 0);
  EXPECT_EQ(get("NAME"), "Yann      ");
  EXPECT_EQ(get("QTY"), "7");
}

}  // namespace
}  // namespace quillbox
