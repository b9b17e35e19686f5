// The nine method bodies of the `vellum` class. Each takes the object's
// instance data; the runtime binding resolves it and calls these.
//
// Results: 0 success; 1 a failure whose words are in the error text; `open`
// returns the operating system's code when the table file can't be opened;
// `write` and `update` pass on the record layer's code (kDuplicateKey,
// kKeyFileError for a key file that can't be kept current, kIndexNotKept with
// the error text naming an index tag whose keys this library can't build, or
// the code of the file operation that failed (kIndexWriteFailed for an index
// file), after which every change is taken back; see table/record_write.h),
// or kSeekFailed when the table file could not be positioned (nothing is
// written then); they refuse with 1 a table that can be read but not changed.
// `close` gives 1 when the header it writes back (after a change) can't be
// written.
// `read` and `go_to` give 1 also for a record that can't be read whole (locked
// by another process, a failed or short read); the table then stays on the
// record it stood on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/table.h"

namespace quillbox {

int16_t vellum_open(vellumData* self, const char* file_name);
int16_t vellum_read(vellumData* self);
int16_t vellum_write(vellumData* self);
int16_t vellum_go_to(vellumData* self, int32_t record_number);
int16_t vellum_update(vellumData* self);
int16_t vellum_close(vellumData* self);
// The buffer must hold the field's longest text with its NUL: width + 1 for
// characters, at least width + 2 for numbers (more for a number whose text is
// longer), 9 for dates, 2 for logicals, the memo text's length + 1 for memos,
// width + 1 for every other letter. A longer text (the FoxPro family's I, B,
// Y, T and general fields) is cut to width + 1 and refused with
// kValueTooLongText; vellum_getfld_sized and vellum_getfld_at give it whole.
int16_t vellum_getfld(vellumData* self, const char* field_name, char* value);
// (The sized form, vellum_getfld_sized, is declared in quillbox/engine.h.)
int16_t vellum_setfld(vellumData* self, const char* field_name, const char* value);
const char* vellum_whaterror(vellumData* self);

}  // namespace quillbox
