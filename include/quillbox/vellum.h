/* C binding of the `vellum` class: one object is one open dBASE table.
 *
 *   vellum* table = vellumNew();
 *   if (table && vellum_open(table, "PEOPLE.DBF") == 0) {
 *     char value[256];
 *     while (vellum_read(table) == 0 && vellum_getfld(table, "NAME", value) == 0) ...
 *     vellum_close(table);
 *   }
 *   vellumFree(table);
 *
 * Each call below resolves the method through the runtime by its token in
 * vellumClassData. The methods return 0 on success and 1 on a failure whose
 * words vellum_whaterror gives; vellum_open returns the system's code when the
 * table file can't be opened, vellum_write and vellum_update kDuplicateKey (a
 * unique index holds the key; nothing written), kKeyFileError (an open key
 * file is damaged; nothing written) or the code of the file operation that
 * failed (kRecordWriteFailed, kShortRecordWrite, kSeekFailed, a memo or header
 * write's code, kIndexWriteFailed for an index file): every change is then
 * taken back and the error text names what failed, and any file that could
 * not be put back. They refuse with 1 a table that can be read but not
 * written: a version other than 0x03, 0x83 and 0x8B, or a memo file or marked
 * production index that could not be opened (the error text names it).
 * vellum_close gives 1 when the header can't be written back. Every code is
 * in result_codes.h. vellum_read and vellum_go_to give
 * 1 also for a record that can't be read whole (locked by another process, a
 * failed or short read) and stay on the record they stood on. VELLUM_NOT_CALLED comes
 * back when `self` is not a vellum object (after the runtime's SOMError).
 *
 * The result buffer of vellum_getfld must hold the field's longest text and
 * its NUL: width + 1 for character fields, width + 2 (or more) for numbers,
 * 9 for dates, 2 for logicals, the memo text's length + 1 for memos, width + 1
 * for other type letters. The FoxPro family's binary fields (I, B, Y, T) and
 * general fields give longer texts: vellum_getfld cuts them to width + 1 and
 * returns 1 with "Field value needs a buffer of N bytes". (The engine's
 * vellum_getfld_sized and the C++ wrapper take the buffer's size.)
 *
 * Threads. The library starts no threads of its own and guards an object
 * with no lock:
 *   - One object per thread: an object, with the table and the memo and index
 *     files it has open, is used by one thread at a time. Different objects on
 *     different tables may be used from different threads at the same time.
 *     Several objects, in one process or in several, may have one table open
 *     and read and change it side by side: they take turns through locks on
 *     the table file, as two processes do (see "Sharing a table with other
 *     programs" in quillbox/engine.h). vellum_write and vellum_update then
 *     also give kTableBusy when another writer held the table longer than
 *     change_lock_timeout (nothing written), and vellum_read and vellum_go_to
 *     give 1 for the same reason.
 *   - Process-wide settings, one copy for all objects and read by them
 *     without a lock: date_style and date_order, set_create_unique,
 *     set_exists_action and the message handler (quillbox/engine.h); SOMError
 *     and SOM_TraceLevel (quillbox/som.h). Set them before the threads start
 *     and leave them while objects are in use.
 *   - The object runtime's class registry: the runtime's classes, its class
 *     manager and the vellum class are made on first use (somEnvironmentNew,
 *     vellumNewClass, or the first vellumNew). Make them once before the
 *     threads start (call vellumNewClass); after that, objects may be made
 *     and released from any thread.
 *
 * Plain C (C11); usable from C++. */
#ifndef QUILLBOX_VELLUM_H
#define QUILLBOX_VELLUM_H

#include <stddef.h>
#include <stdint.h>

#include "quillbox/som.h"

#define vellum_MajorVersion 0
#define vellum_MinorVersion 0

typedef SOMObject vellum;

/* Word 0: the class object, null until created. Words 1-8 and 11: method
 * tokens. Word 9: the token of the instance data's first member. Word 10:
 * nothing, always null. */
typedef struct vellumClassDataStructure {
  SOMClass* classObject;
  somMToken open;
  somMToken read;
  somMToken write;
  somMToken go_to;
  somMToken update;
  somMToken close;
  somMToken getfld;
  somMToken setfld;
  somDToken vellumData;
  somToken reserved;
  somMToken whaterror;
} vellumClassDataStructure;

typedef struct vellumCClassDataStructure {
  const somMethodTab* parentMtab;
  somDToken instanceDataToken;
} vellumCClassDataStructure;

SOMEXTERN vellumClassDataStructure vellumClassData;
SOMEXTERN vellumCClassDataStructure vellumCClassData;

/* The class, created on the first call. Version 0.0 (or 0 with any minor
 * not above 0) is the one offered; null when the runtime can't start. */
SOMEXTERN SOMClass* vellumNewClass(int32_t major, int32_t minor);

typedef int16_t vellum_open_proc(vellum* self, const char* file_name);
typedef int16_t vellum_read_proc(vellum* self);
typedef int16_t vellum_write_proc(vellum* self);
typedef int16_t vellum_go_to_proc(vellum* self, int32_t record_number);
typedef int16_t vellum_update_proc(vellum* self);
typedef int16_t vellum_close_proc(vellum* self);
typedef int16_t vellum_getfld_proc(vellum* self, const char* field_name, char* value);
typedef int16_t vellum_setfld_proc(vellum* self, const char* field_name, const char* value);
typedef const char* vellum_whaterror_proc(vellum* self);

/* A new object of the class, its table not yet open; null when the class
 * can't be created or memory runs out. Release it with vellumFree. */
static inline vellum* vellumNew(void) {
  SOMClass* cls = vellumClassData.classObject;
  if (!cls) cls = vellumNewClass(vellum_MajorVersion, vellum_MinorVersion);
  if (!cls) return NULL;
  SOMClass_somNew_proc* new_object = SOM_Resolve(cls, SOMClass, somNew);
  return new_object ? new_object(cls) : NULL;
}

/* Releases the object; a table still open is closed first. */
static inline void vellumFree(vellum* self) {
  if (!self) return;
  SOMObject_somFree_proc* free_object = SOM_Resolve(self, SOMObject, somFree);
  if (free_object) free_object(self);
}

#define VELLUM_CALL(self, method, ...)                                          \
  vellum_##method##_proc* proc = SOM_Resolve(self, vellum, method);              \
  return proc ? proc(__VA_ARGS__) : VELLUM_NOT_CALLED

static inline int16_t vellum_open(vellum* self, const char* file_name) {
  VELLUM_CALL(self, open, self, file_name);
}
static inline int16_t vellum_read(vellum* self) { VELLUM_CALL(self, read, self); }
static inline int16_t vellum_write(vellum* self) { VELLUM_CALL(self, write, self); }
static inline int16_t vellum_go_to(vellum* self, int32_t record_number) {
  VELLUM_CALL(self, go_to, self, record_number);
}
static inline int16_t vellum_update(vellum* self) { VELLUM_CALL(self, update, self); }
static inline int16_t vellum_close(vellum* self) { VELLUM_CALL(self, close, self); }
static inline int16_t vellum_getfld(vellum* self, const char* field_name, char* value) {
  VELLUM_CALL(self, getfld, self, field_name, value);
}
static inline int16_t vellum_setfld(vellum* self, const char* field_name, const char* value) {
  VELLUM_CALL(self, setfld, self, field_name, value);
}
/* The error text of the last call; valid until the next call on the object. */
static inline const char* vellum_whaterror(vellum* self) {
  vellum_whaterror_proc* proc = SOM_Resolve(self, vellum, whaterror);
  return proc ? proc(self) : "";
}

#undef VELLUM_CALL

#endif /* QUILLBOX_VELLUM_H */
