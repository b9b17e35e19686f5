// The methods read and go_to: move to a record, bring it into the record
// buffer, and let the indexes follow.
#include <limits>

#include "class/method_entry.h"
#include "class/methods.h"
#include "index/index_list.h"
#include "table/record_io.h"

namespace quillbox {
namespace {

// Positions at record n and reads it (`in_order`: the next record of a walk,
// which comes from the read-ahead buffer, as of the call or, in a sequential
// scan, as of the buffer's fill). When the record
// can't be read whole the buffer still holds the record read before, so the
// current record number goes back to that one too: an update can't then write
// one record's bytes over another's.
bool move_to(vellumData* self, int32_t n, int32_t previous, bool in_order) {
  int rc = 0;
  if (in_order) {
    rc = read_ahead_record(*self, n, self->sequential_scan ? Freshness::as_of_fill : Freshness::as_of_call);
  } else {
    rc = seek_record(*self, n);
    if (rc == 0) rc = read_record(*self);
  }
  if (rc <= 0) return true;  // a record the filter passes over is read all the same
  self->current_record = previous;
  set_error_text(*self, "Unable to read record %d (code %d)", static_cast<int>(n), rc);
  return false;
}

}  // namespace

int16_t vellum_read(vellumData* self) {
  VELLUM_METHOD_ENTRY(self, "read");
  if (!require_open(self)) return 1;
  bool indexes_follow = has_controlling_index(*self);
  // Past the end the number keeps growing with each call, and each call fails.
  if (self->current_record < std::numeric_limits<int32_t>::max()) ++self->current_record;
  // Records another writer appended since the table looked are read too.
  if (static_cast<uint32_t>(self->current_record) > self->record_count()) catch_up_record_count(*self);
  if (self->current_record < 1 || static_cast<uint32_t>(self->current_record) > self->record_count()) {
    set_error_text(*self, "end of file");
    return 1;
  }
  if (!move_to(self, self->current_record, self->current_record - 1, true)) return 1;
  if (indexes_follow) reposition_indexes(*self, false);
  return 0;
}

int16_t vellum_go_to(vellumData* self, int32_t record_number) {
  VELLUM_METHOD_ENTRY(self, "go_to");
  if (!require_open(self)) return 1;
  if (record_number > 0 && static_cast<uint32_t>(record_number) > self->record_count()) {
    catch_up_record_count(*self);
  }
  if (record_number < 1 || static_cast<uint32_t>(record_number) > self->record_count()) {
    set_error_text(*self, "Invalid record number");
    return 1;
  }
  if (!move_to(self, record_number, self->current_record, false)) return 1;
  if (!self->index_list.empty()) reposition_indexes(*self, true);
  return 0;
}

}  // namespace quillbox
