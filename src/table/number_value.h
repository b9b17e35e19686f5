// What a numeric field (N or F) stores for a value a client gives. The value
// must be a decimal number: an optional sign, digits with at most one point,
// blanks around it. It is rounded to the field's decimals (half away from
// zero) and must then fit the field's width; digits are never cut. Leading
// zeros go; a fraction is kept as given when it has no more digits than the
// field's decimals. A value of only blanks stores an empty (blank) field.
#pragma once

#include <string>

namespace quillbox {

enum class NumberFit { fits, not_a_number, too_wide };

// The text to store right-justified in a field of `width` and `decimals`,
// or why there is none.
NumberFit number_for_field(const char* value, int width, int decimals, std::string& text);

}  // namespace quillbox
