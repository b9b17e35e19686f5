#include "table/filter.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quillbox {
namespace {

const FieldDesc* field_named(const vellumData& table, const std::string& name) {
  for (const FieldDesc& field : table.field_table) {
    if (strcasecmp(field.name, name.c_str()) == 0) return &field;
  }
  return nullptr;
}

// The text of one operand, as the comparison sees it. False when it names a
// field the table does not have.
bool operand_text(const vellumData& table, uint8_t kind, const std::string& operand,
                  std::string& text) {
  text.clear();
  switch (kind) {
    case FilterCondition::field: {
      const FieldDesc* field = field_named(table, operand);
      if (field == nullptr) return false;
      const char* bytes = reinterpret_cast<const char*>(table.record_buffer.data()) + field->data;
      text.assign(bytes, strnlen(bytes, field->width));
      return true;
    }
    case FilterCondition::quoted:
      if (operand.size() > 2) text = operand.substr(1, operand.size() - 2);
      return true;
    case FilterCondition::expression:
      return true;  // expressions are not evaluated: an empty text
    default:
      text = operand;
      return true;
  }
}

bool apply(uint8_t op, int sign) {
  switch (op) {
    case FilterCondition::less: return sign < 0;
    case FilterCondition::less_equal: return sign <= 0;
    case FilterCondition::equal: return sign == 0;
    case FilterCondition::greater: return sign > 0;
    case FilterCondition::greater_equal: return sign >= 0;
    case FilterCondition::not_equal: return sign != 0;
    default: return false;
  }
}

template <typename T>
int sign_of(T a, T b) { return (a > b) - (a < b); }

std::string without_trailing_blanks(std::string text) {
  while (text.size() > 1 && text.back() == ' ') text.pop_back();  // the first character stays
  return text;
}

long date_value(const std::string& text) { return std::strtol(text.substr(0, 8).c_str(), nullptr, 10); }

bool condition_holds(const vellumData& table, const FilterCondition& c) {
  std::string left, right;
  if (!operand_text(table, c.left_kind, c.left, left)) return false;
  if (!operand_text(table, c.right_kind, c.right, right)) return false;

  // The comparison follows the field operand's type, the right one when both are fields.
  char type = 'C';
  if (c.right_kind == FilterCondition::field) {
    type = field_named(table, c.right)->type;
  } else if (c.left_kind == FilterCondition::field) {
    type = field_named(table, c.left)->type;
  }
  switch (type) {
    case 'L': {
      bool same = left.c_str()[0] == right.c_str()[0];
      return c.op == FilterCondition::equal ? same : !same;
    }
    case 'D':
      return apply(c.op, sign_of(date_value(left), date_value(right)));
    case 'N':
    case 'F':
      return apply(c.op, sign_of(std::strtod(left.c_str(), nullptr), std::strtod(right.c_str(), nullptr)));
    default:
      return apply(c.op, sign_of(std::strcmp(without_trailing_blanks(left).c_str(),
                                             without_trailing_blanks(right).c_str()), 0));
  }
}

}  // namespace

int filter_record(const vellumData& table) {
  bool result = false;
  bool first = true;
  uint32_t connector = 0;
  for (const FilterCondition& condition : table.filter_list) {
    bool value = condition_holds(table, condition);
    result = first ? value : (connector == '&' ? result && value : result || value);
    first = false;
    connector = condition.connector;
  }
  return result ? 1 : 0;
}

void set_record_filter(vellumData& table, std::vector<FilterCondition> conditions) {
  table.filter_list = std::move(conditions);
  table.filter_on = table.filter_list.empty() ? 0 : 1;
}

}  // namespace quillbox
