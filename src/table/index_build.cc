// Index builds read every record of the table; this is where the table layer
// hands its records down to them, and takes the table back to where it stood.
#include <quillbox/engine.h>

#include <algorithm>

#include "index/index_list.h"
#include "core/record_source.h"
#include "mdx/tag_create.h"
#include "table/record_io.h"
#include "table/table_change.h"

namespace quillbox {
namespace {

class TableRecords final : public RecordSource {
 public:
  explicit TableRecords(vellumData& table) : table_(table), standing_on_(table.current_record) {}

  int read(int32_t n) override {
    if (int rc = seek_record(table_, n); rc != 0) return rc;
    return read_record(table_);
  }

  // The record the table stood on, so that the buffer does not keep the last
  // record the build read, where an update would write it over the current
  // record. Before the first record, or when that record can't be read again,
  // the table stands before the first record on a blank record (update refuses).
  void restore() override {
    bool on_a_record = standing_on_ >= 1 && static_cast<uint32_t>(standing_on_) <= table_.record_count();
    if (on_a_record && read(standing_on_) >= 0) return;
    table_.current_record = on_a_record ? 0 : standing_on_;
    std::fill(table_.record_buffer.begin(), table_.record_buffer.end(), ' ');
    for (FieldDesc& field : table_.field_table) field.memo_text.clear();
    refresh_current_keys(table_);
  }

 private:
  vellumData& table_;
  int32_t standing_on_;
};

}  // namespace

int tag_create(vellumData& table, const char* name, const char* expression) {
  // The build reads every record and writes pages: no other writer may add
  // records or pages meanwhile.
  TableChange change(table, ChangeScope::records);
  if (change.status() != 0) return change.status();
  TableRecords records(table);
  return tag_create(table, name, expression, records);
}

}  // namespace quillbox
