// The nine method bodies of the `vellum` class. Each takes the object's
// instance data; the runtime binding resolves it and calls these.
//
// Results: 0 success; 1 a failure whose words are in the error text; `open`
// returns the operating system's code when the table file can't be opened;
// `write` and `update` pass on the record layer's code (222, 718, 719).
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/table.h"

namespace quillbox {

int16_t vellum_open(vellumData* self, const char* file_name);
int16_t vellum_read(vellumData* self);
int16_t vellum_write(vellumData* self);
int16_t vellum_go_to(vellumData* self, int32_t record_number);
int16_t vellum_update(vellumData* self);
int16_t vellum_close(vellumData* self);
int16_t vellum_getfld(vellumData* self, const char* field_name, char* value);
int16_t vellum_setfld(vellumData* self, const char* field_name, const char* value);
const char* vellum_whaterror(vellumData* self);

}  // namespace quillbox
