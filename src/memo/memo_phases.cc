#include "memo/memo_phases.h"

namespace quillbox {

// Memo files are not read or written yet: tables with memo fields open
// without theirs, and memo fields keep the bytes the record holds.
int open_table_memo(vellumData&, const char*) { return 160; }
void close_table_memo(vellumData&) {}
void load_memo_texts(vellumData&) {}
void store_memo_texts(vellumData&, MemoStore) {}
int set_memo_text(vellumData&, FieldDesc& field, const char* value) {
  field.memo_text = value;
  return 0;
}

}  // namespace quillbox
