// Date fields: validation, the stored and the formatted form.
#include <gtest/gtest.h>

#include <string>

#include "table/dates.h"

namespace quillbox {
namespace {

class Dates : public ::testing::Test {
 protected:
  void TearDown() override {
    date_style = 0;
    date_order = 0;
  }
  // date_to_text: the result and the text.
  std::pair<int, std::string> shown(const char* stored) {
    char text[kDateTextSize];
    error_[0] = '\0';
    int rc = date_to_text(text, stored, error_, sizeof error_);
    return {rc, text};
  }
  // text_to_date: the result and the eight stored bytes (question marks
  // where it stored nothing).
  std::pair<int, std::string> stored(const char* text) {
    char field[kStoredDateSize];
    std::fill(std::begin(field), std::end(field), '?');
    int rc = text_to_date(field, text);
    return {rc, std::string(field, kStoredDateSize)};
  }
  char error_[256] = {};
};

// Every calendar date eight digits hold is taken: 00010101 to 99991231.
TEST_F(Dates, ValidationFollowsTheCalendarAndTheYearRange) {
  struct Case { const char* date; bool valid; };
  for (Case c : {Case{"20000229", true}, {"19000229", false}, {"21000229", false}, {"19960229", true},
                 {"19970229", false}, {"19000230", false}, {"10880101", true}, {"22001231", true},
                 {"10871231", true}, {"22010101", true}, {"00010101", true}, {"99991231", true},
                 {"00001231", false}, {"04000229", true}, {"01000229", false}, {"20001301", false},
                 {"20000001", false}, {"20000100", false}, {"20000431", false}, {"20000430", true}}) {
    EXPECT_EQ(shown(c.date).first, c.valid ? 0 : 1) << c.date;
    EXPECT_EQ(stored(c.date).first, c.valid ? 0 : 1) << c.date;
  }
}

TEST_F(Dates, StoredFormComesBackAsItStands) {
  EXPECT_EQ(shown("19001231"), std::make_pair(0, std::string("19001231")));
  EXPECT_EQ(stored("19001231"), std::make_pair(0, std::string("19001231")));
  EXPECT_EQ(stored("  1000101"), std::make_pair(0, std::string("01000101")));  // year 100
  EXPECT_EQ(shown("99991231"), std::make_pair(0, std::string("99991231")));
  EXPECT_STREQ(error_, "");
}

TEST_F(Dates, EmptyDatesAreBlanksWithoutAWord) {
  EXPECT_EQ(shown("        "), std::make_pair(0, std::string(8, ' ')));
  EXPECT_STREQ(error_, "");
  EXPECT_EQ(stored("0"), std::make_pair(0, std::string(8, ' ')));
  EXPECT_EQ(stored(""), std::make_pair(0, std::string(8, ' ')));
  EXPECT_EQ(stored("   "), std::make_pair(0, std::string(8, ' ')));
  EXPECT_EQ(stored("00000000"), std::make_pair(0, std::string(8, ' ')));
}

// A bad stored date shows as blanks with the message; a text that is no date
// is refused and stores nothing.
TEST_F(Dates, BadDatesAreShownBlankAndRefused) {
  EXPECT_EQ(shown("20010230"), std::make_pair(1, std::string(8, ' ')));
  EXPECT_STREQ(error_, "Bad date found, changed to all spaces.");
  for (const char* text : {"2001-02-03", "-20000101", "+20000101", "99999999999999999999999", "abcdefgh",
                           "20010230", "2024 0101", "20240101x"}) {
    EXPECT_EQ(stored(text), std::make_pair(1, std::string(8, '?'))) << text;
  }
}

TEST_F(Dates, FormattedFormInEachOrder) {
  date_style = 1;
  struct Case { int32_t order; const char* text; };
  for (Case c : {Case{1, "12/31/00"}, {2, "31/12/00"}, {3, "00/12/31"}, {0, "19001231"}, {4, "19001231"}}) {
    date_order = c.order;
    EXPECT_EQ(shown("19001231"), std::make_pair(0, std::string(c.text))) << c.order;
    EXPECT_EQ(stored(c.text), std::make_pair(0, std::string("19001231"))) << c.order;
  }
  date_order = kDateOrderMonthDayYear;
  EXPECT_EQ(stored("02/29/00"), std::make_pair(1, std::string(8, '?')));  // 1900: no leap day
  EXPECT_EQ(stored("1/2"), std::make_pair(1, std::string(8, '?')));        // a short text reads blanks
}

}  // namespace
}  // namespace quillbox
