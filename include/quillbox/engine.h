// The table engine beneath the `vellum` class: what it offers besides the nine
// methods. Its operations work on a table's instance data (`vellumData`),
// which the runtime binding hands out for each object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillbox {

struct vellumData;

// ---- Record filter ---------------------------------------------------------
// A record read that does not pass the filter reports -1 to the engine's own
// walks (index builds skip such records). The class's methods ignore it.

struct FilterCondition {
  enum OperandKind : uint8_t { text = 0, expression = 1, field = 3, quoted = 5 };
  enum Operator : uint8_t { less = 1, less_equal = 2, equal = 3, greater = 4,
                            greater_equal = 5, not_equal = 6 };
  uint8_t left_kind = text;
  std::string left;        // a field's name, a quoted literal ('SMITH'), or plain text
  uint8_t op = equal;
  uint8_t right_kind = text;
  std::string right;
  uint32_t connector = 0;  // '&' joins with the next condition by AND, anything else by OR
};

// Sets the table's filter; an empty list turns filtering off.
void set_record_filter(vellumData& table, std::vector<FilterCondition> conditions);

}  // namespace quillbox
