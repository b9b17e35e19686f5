// Date fields: eight stored characters YYYYMMDD, or eight blanks for no date.
// The two conversions between the stored form and the text a client sees
// validate the date and follow the process-wide `date_style` and `date_order`
// (declared in <quillbox/engine.h>).
#pragma once

#include <cstddef>

#include <quillbox/engine.h>

namespace quillbox {

inline constexpr size_t kStoredDateSize = 8;
inline constexpr size_t kDateTextSize = 9;  // eight characters and the NUL
inline constexpr const char* kBadDateText = "Bad date found, changed to all spaces.";

// A date is good when it is a day of the Gregorian calendar from 1 January of
// year 1 to 31 December 9999, as the eight characters hold them.

// The text of a stored date into `text` (kDateTextSize bytes). 0; or 1 for a
// bad date: `text` is then eight blanks and `error_text` (error_size bytes)
// holds kBadDateText. The stored bytes are never changed.
int date_to_text(char* text, const char* stored, char* error_text, size_t error_size);

// The stored form of a date given as text into `stored` (kStoredDateSize
// bytes): digits only (blanks around them allowed), or the formatted form
// when it is on. 0; or 1 for a text that is not a good date, leaving `stored`
// as it was. A text of blanks, 0 or anything reading as 0 stores the empty date.
int text_to_date(char* stored, const char* text);

}  // namespace quillbox
