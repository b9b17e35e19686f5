// What a program may look at in an open table: the header's numbers, the
// fields, the current record's number and deletion flag, what a field's text
// stands for.
#include <quillbox/engine.h>

#include "core/table.h"
#include "table/field_text.h"

namespace quillbox {

TableLayout table_layout(const vellumData& table) {
  const DbfHeader& h = table.header;
  TableLayout layout{};
  layout.version = h.version();
  layout.year = 1900 + h.bytes[hdr::year];
  layout.month = h.bytes[hdr::month];
  layout.day = h.bytes[hdr::day];
  layout.record_count = h.record_count();
  layout.header_record_count = table.header_record_count;
  layout.header_length = h.header_length();
  layout.record_length = h.record_length();
  layout.code_page = h.code_page();
  layout.memo_layout = table.memo_layout;
  layout.memo_file_open = table.has_memo == 1;
  if (layout.memo_file_open) {
    layout.memo_block_size = table.memo_layout == kMemoLayout512 ? 512 : table.memo_block_size;
    layout.memo_file_size = memo_file_size(table);
  }
  for (const FieldDesc& f : table.field_table) {
    layout.fields.push_back({f.name, f.type, f.width, f.decimals, f.holds_memo});
  }
  return layout;
}

int32_t current_record_number(const vellumData& table) { return table.current_record; }

bool current_record_deleted(const vellumData& table) {
  return !table.record_buffer.empty() && table.record_buffer[0] == '*';
}

bool field_is_null(const vellumData& table, int field_number) {
  const FieldDesc* field = field_at(table, field_number);
  return field != nullptr && field_holds_no_value(table, *field);
}

bool field_is_binary(const vellumData& table, int field_number) {
  const FieldDesc* field = field_at(table, field_number);
  return field != nullptr && field_holds_binary(table, *field);
}

}  // namespace quillbox
