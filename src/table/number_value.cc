#include "table/number_value.h"

#include <cstring>
#include <string_view>

namespace quillbox {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Adds one to the last digit of `digits`, carrying to the left; a carry out
// of the first digit puts a 1 in front.
void add_one(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The length of `value` when it is already the text to store: an optional
// minus, an integer part without leading zeros, and a fraction of one to
// `decimals` digits, with nothing around them and not a negative zero. 0 when
// it is not (the general path then makes the text).
size_t stored_as_given(const char* value, int decimals) {
  size_t i = value[0] == '-' ? 1 : 0;
  const size_t integer_start = i;
  while (is_digit(value[i])) ++i;
  const size_t integer_length = i - integer_start;
  if (integer_length == 0 || (integer_length > 1 && value[integer_start] == '0')) return 0;
  bool zero = integer_length == 1 && value[integer_start] == '0';
  if (value[i] == '.') {
    const size_t fraction_start = ++i;
    while (is_digit(value[i])) {
      zero = zero && value[i] == '0';
      ++i;
    }
    const size_t fraction_length = i - fraction_start;
    if (fraction_length == 0 || fraction_length > static_cast<size_t>(decimals < 0 ? 0 : decimals)) return 0;
  }
  if (value[i] != '\0' || (zero && integer_start == 1)) return 0;
  return i;
}

}  // namespace

NumberFit number_for_field(const char* value, int width, int decimals, std::string& text) {
  if (const size_t length = stored_as_given(value, decimals); length != 0 && length <= static_cast<size_t>(width)) {
    text.assign(value, length);
    return NumberFit::fits;
  }
  std::string_view v(value);
  size_t first = v.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    text.clear();
    return NumberFit::fits;
  }
  v = v.substr(first, v.find_last_not_of(' ') - first + 1);

  bool negative = false;
  if (v.front() == '+' || v.front() == '-') {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  size_t point = v.find('.');
  std::string integer(v.substr(0, point));
  std::string fraction(point == std::string_view::npos ? std::string_view() : v.substr(point + 1));
  auto all_digits = [](const std::string& s) {
    for (char c : s) {
      if (!is_digit(c)) return false;
    }
    return true;
  };
  if ((integer.empty() && fraction.empty()) || !all_digits(integer) || !all_digits(fraction)) {
    return NumberFit::not_a_number;
  }

  // Rounded to the field's decimals: the integer and kept fraction digits as one number.
  if (fraction.size() > static_cast<size_t>(decimals)) {
    bool up = fraction[static_cast<size_t>(decimals)] >= '5';
    fraction.resize(static_cast<size_t>(decimals));
    if (up) {
      std::string digits = integer + fraction;
      add_one(digits);
      integer = digits.substr(0, digits.size() - fraction.size());
      fraction = digits.substr(digits.size() - fraction.size());
    }
  }
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.empty() ? 0 : integer.size() - 1));
  if (integer.empty()) integer.assign(1, '0');
  bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
  text.clear();
  if (negative && !zero) text += '-';
  text += integer;
  if (!fraction.empty()) {
    text += '.';
    text += fraction;
  }
  return text.size() <= static_cast<size_t>(width) ? NumberFit::fits : NumberFit::too_wide;
}

}  // namespace quillbox
