// Index builds read every record of the table; this is where the table layer
// hands its records down to them, and takes the table back to where it stood.
#include <quillbox/engine.h>

#include <vector>

#include "index/index_list.h"
#include "core/record_source.h"
#include "mdx/tag_create.h"
#include "table/record_io.h"
#include "table/table_change.h"

namespace quillbox {
namespace {

// The build reads keys only: memo texts stay those of the record the table
// stands on, and its buffer and position come back afterwards as they were
// (with changes setfld made), so an update after the build writes the
// record it stood on and nothing of the records the build read.
class TableRecords final : public RecordSource {
 public:
  explicit TableRecords(vellumData& table)
      : table_(table), standing_on_(table.current_record), record_(table.record_buffer) {}

  int read(int32_t n) override {
    if (int rc = seek_record(table_, n); rc != 0) return rc;
    return read_record(table_, MemoTexts::leave);
  }

  void restore() override {
    table_.current_record = standing_on_;
    table_.record_buffer = record_;
    refresh_current_keys(table_);
  }

 private:
  vellumData& table_;
  int32_t standing_on_;
  std::vector<uint8_t> record_;
};

}  // namespace

int check_tag_definition(vellumData& table, const char* name, const char* expression) {
  table.error_text[0] = '\0';
  int rc = check_new_tag(table, name, expression);
  if (rc != 0) set_error_text(table, "Tag %s is refused (code %d)", name ? name : "", rc);
  return rc;
}

int tag_create(vellumData& table, const char* name, const char* expression) {
  table.error_text[0] = '\0';
  if (refuses_changes(table, ChangeOf::indexes)) return kChangesRefused;
  TableChange change(table);
  TableRecords records(table);
  int rc = tag_create(table, name, expression, records);
  if (rc == 0) {
    table.changed = true;
    return 0;
  }
  const char* file = table.index_list.empty() ? "(no index file)" : table.index_list.front()->file_name.c_str();
  set_error_text(table, "Creating tag %s in %s failed (code %d)", name ? name : "", file, rc);
  return change.undo(rc);
}

}  // namespace quillbox
