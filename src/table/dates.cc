#include "table/dates.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillbox {

int32_t date_style = 0;
int32_t date_order = 0;

namespace {

// The formatted form "  /  /  " is used only with the style on and a known order.
bool formatted() {
  return date_style != 0 && date_order >= kDateOrderMonthDayYear && date_order <= kDateOrderYearMonthDay;
}

// Leading blanks skipped, an optional sign, digits up to the first other character.
int64_t read_integer(const char* text) {
  return std::strtoll(text, nullptr, 10);
}

bool leap_year(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// v = year * 10000 + month * 100 + day, with year 1 to 9999: every date
// eight digits can hold (other tools store 99991231 for "no end", and
// 00010101).
bool valid_date(int64_t v) {
  static const int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t year = v / 10000;
  int64_t month = (v - year * 10000) / 100;
  int64_t day = v - year * 10000 - month * 100;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  int64_t last_day = days_in_month[month - 1] + (month == 2 && leap_year(year) ? 1 : 0);
  return day <= last_day;
}

int bad_date(char* blanked, char* error_text, size_t error_size) {
  std::memset(blanked, ' ', kStoredDateSize);
  std::snprintf(error_text, error_size, "%s", kBadDateText);
  return 1;
}

// Digits only, blanks around them allowed; -1 for anything else (a blank
// text reads as 0, the empty date).
int64_t read_digits(const char* text) {
  const char* p = text + std::strspn(text, " ");
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (v > 99999999) return -1;  // more than any date holds
    v = v * 10 + (*p - '0');
  }
  p += std::strspn(p, " ");
  return *p == '\0' ? v : -1;
}

// Where each part of the formatted form stands: month, day, year positions.
struct PartPositions {
  int month, day, year;
};
PartPositions part_positions() {
  switch (date_order) {
    case kDateOrderMonthDayYear: return {0, 3, 6};
    case kDateOrderDayMonthYear: return {3, 0, 6};
    default: return {3, 6, 0};  // year, month, day
  }
}

// Eight digits, as nearly every stored date is: their value without the
// detour through strtoll; -1 for anything else.
int64_t plain_digits(const char* stored) {
  int64_t v = 0;
  for (size_t i = 0; i < kStoredDateSize; ++i) {
    if (stored[i] < '0' || stored[i] > '9') return -1;
    v = v * 10 + (stored[i] - '0');
  }
  return v;
}

}  // namespace

int date_to_text(char* text, const char* stored, char* error_text, size_t error_size) {
  char digits[kStoredDateSize + 1] = {};
  std::memcpy(digits, stored, kStoredDateSize);
  text[kStoredDateSize] = '\0';
  int64_t v = plain_digits(digits);
  if (v < 0) v = read_integer(digits);
  if (v == 0) {
    std::memset(text, ' ', kStoredDateSize);
    return 0;
  }
  if (!valid_date(v)) return bad_date(text, error_text, error_size);
  if (!formatted()) {
    // As "%-8.8s" gives them: the stored characters up to a NUL, then blanks.
    size_t length = strnlen(digits, kStoredDateSize);
    std::memcpy(text, digits, length);
    std::memset(text + length, ' ', kStoredDateSize - length);
    return 0;
  }
  // Stored YYYYMMDD: the year part shows its last two digits.
  std::memcpy(text, "  /  /  ", kStoredDateSize);
  PartPositions at = part_positions();
  std::memcpy(text + at.month, digits + 4, 2);
  std::memcpy(text + at.day, digits + 6, 2);
  std::memcpy(text + at.year, digits + 2, 2);
  return 0;
}

int text_to_date(char* stored, const char* text) {
  // Eight digits and nothing else, as a program nearly always gives a date:
  // stored as they stand once they name a day.
  if (!formatted() && strnlen(text, kStoredDateSize + 1) == kStoredDateSize) {
    const int64_t digits = plain_digits(text);
    if (digits > 0) {
      if (!valid_date(digits)) return 1;
      std::memcpy(stored, text, kStoredDateSize);
      return 0;
    }
  }
  int64_t v = 0;
  if (text[std::strspn(text, " ")] == '\0') {
    v = 0;  // no date
  } else if (!formatted()) {
    v = read_digits(text);
  } else {
    // Two-character groups at 0-1, 3-4 and 6-7; a shorter text reads as blanks there.
    char form[kStoredDateSize + 1];
    std::memset(form, ' ', kStoredDateSize);
    form[kStoredDateSize] = '\0';
    std::memcpy(form, text, strnlen(text, kStoredDateSize));
    auto group = [&form](int at) {
      char two[3] = {form[at], form[at + 1], '\0'};
      return read_integer(two);
    };
    PartPositions at = part_positions();
    // A two-digit year always lies in 1900-1999.
    v = 19000000 + group(at.year) * 10000 + group(at.month) * 100 + group(at.day);
  }
  if (v == 0) {
    std::memset(stored, ' ', kStoredDateSize);
    return 0;
  }
  if (!valid_date(v)) return 1;
  // A valid date has at most eight digits: zero-padded to eight ("%8.8lld").
  for (size_t i = kStoredDateSize; i-- > 0; v /= 10) stored[i] = static_cast<char>('0' + v % 10);
  return 0;
}

}  // namespace quillbox
