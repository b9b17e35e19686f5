// The methods write and update: append the record buffer as a new record, or
// put it back in place of the current one.
#include <limits>

#include "class/method_entry.h"
#include "class/methods.h"
#include "table/record_io.h"
#include "table/record_write.h"
#include "table/table_change.h"
#include "table/table_turn.h"

namespace quillbox {

namespace {
// A change that could not take its turn has written nothing.
int16_t refuse_change(vellumData* self, int rc) {
  if (rc == kTableBusy) {
    set_error_text(*self, "Table is busy: another writer holds it; nothing written");
  } else {
    set_error_text(*self, "The table's files could not be read again (code %d); nothing written", rc);
  }
  return static_cast<int16_t>(rc);
}
}  // namespace

int16_t vellum_write(vellumData* self) {
  VELLUM_METHOD_ENTRY(self, "write");
  if (!require_open(self) || refuses_changes(*self, ChangeOf::records)) return 1;
  // The new record goes behind the last one in the file now, not behind the
  // last one this table has seen.
  TableTurn turn(*self, TurnScope::records);
  if (turn.status() != 0) return refuse_change(self, turn.status());
  uint32_t new_record = self->record_count() + 1;
  if (new_record > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    set_error_text(*self, "Table is full");
    return 1;
  }
  // After a failed positioning the file stands on some other record.
  if (int rc = seek_record(*self, static_cast<int32_t>(new_record)); rc != 0) {
    return static_cast<int16_t>(rc);
  }
  return static_cast<int16_t>(commit_append(*self));
}

int16_t vellum_update(vellumData* self) {
  VELLUM_METHOD_ENTRY(self, "update");
  if (!require_open(self) || refuses_changes(*self, ChangeOf::records)) return 1;
  TableTurn turn(*self, TurnScope::records);
  if (turn.status() != 0) return refuse_change(self, turn.status());
  if (self->current_record < 1 || static_cast<uint32_t>(self->current_record) > self->record_count()) {
    set_error_text(*self, "invalid record position");
    return 1;
  }
  // Only another writer can have changed the record since this table read it.
  if (turn.table_changed()) {
    if (int rc = start_from_stored_record(*self); rc != 0) return static_cast<int16_t>(rc);
  }
  if (int rc = seek_record(*self, self->current_record); rc != 0) return static_cast<int16_t>(rc);
  return static_cast<int16_t>(commit_rewrite(*self));
}

}  // namespace quillbox
