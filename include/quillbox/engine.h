// The table engine beneath the `vellum` class: what it offers besides the nine
// methods. Its operations work on a table's instance data (`vellumData`),
// which the runtime binding hands out for each object (Vellum::data() in
// quillbox/vellum.hpp); its definition is the library's own.
//
// Threads: as for the class (see the top of quillbox/vellum.h). An operation
// on a table's instance data belongs to the object's one thread at a time.
// Process-wide, to be set before threads start and left alone while objects
// are in use: date_style and date_order, set_create_unique, set_exists_action,
// set_message_handler and set_progress_handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <quillbox/export.h>
#include <quillbox/result_codes.h>

namespace quillbox {

struct vellumData;

// ---- Record filter ---------------------------------------------------------
// A record read that does not pass the filter reports -1 to the engine's own
// walks (index builds skip such records). The class's methods ignore it.

struct FilterCondition {
  enum OperandKind : uint8_t { text = 0, expression = 1, field = 3, quoted = 5 };
  enum Operator : uint8_t { less = 1, less_equal = 2, equal = 3, greater = 4,
                            greater_equal = 5, not_equal = 6 };
  uint8_t left_kind = text;
  std::string left;        // a field's name, a quoted literal ('SMITH'), or plain text
  uint8_t op = equal;
  uint8_t right_kind = text;
  std::string right;
  uint32_t connector = 0;  // '&' joins with the next condition by AND, anything else by OR
};

// Sets the table's filter; an empty list turns filtering off.
QUILLBOX_API void set_record_filter(vellumData& table, std::vector<FilterCondition> conditions);

// ---- Date display -----------------------------------------------------------
// Date fields store YYYYMMDD. By default getfld gives and setfld takes those
// eight characters. With `date_style` nonzero and `date_order` one of the
// orders below, they use the form "MM/DD/YY", "DD/MM/YY" or "YY/MM/DD"
// instead; a two-digit year given to setfld lies in 1900-1999. Any other
// order keeps the eight characters. One setting for the whole process.

inline constexpr int32_t kDateOrderMonthDayYear = 1;
inline constexpr int32_t kDateOrderDayMonthYear = 2;
inline constexpr int32_t kDateOrderYearMonthDay = 3;
extern QUILLBOX_API int32_t date_style;  // default 0: the stored form
extern QUILLBOX_API int32_t date_order;  // default 0

// ---- Opening a table for reading only ----------------------------------------
// For work that only looks at a table: the files are opened for reading
// (sharing with everyone), so a file its user may only read opens too, and
// nothing is ever written to them: `write` and `update` refuse, and closing
// writes no header. `read`, `go_to` and `getfld` work as after `open`.
// Result as `open`'s: 0; the operating system's code when the table file can't
// be opened ("Error will opening file %d"); or the header read's code. A
// production index that can't be opened leaves its warning in the error text,
// and so does a header that counts more records than the file holds (the
// table then has the records the file holds).
QUILLBOX_API int open_table_read_only(vellumData& table, const char* file_name);

// Closes a table opened by open_table_read_only (or by `open`, whose header is
// then written back as `close` does) and releases its buffers. 0, or the
// header write's code (for a table opened by `open` in bulk mode also a
// flush's, see below) with the error text naming the file.
QUILLBOX_API int close_table_read_only(vellumData& table);

// ---- Bulk mode -----------------------------------------------------------------
// For loading many records at once. What is durable when:
//   - Bulk mode off (the default): every file of the table (table, memo file,
//     indexes) is opened with write-through. When write, update, a tag build
//     or close returns, its changes are on the disk.
//   - Bulk mode on: the files are opened without write-through. A call
//     returns once its changes are in the operating system's cache: they
//     outlive the program's end or crash, but not a crash of the system or a
//     loss of power. A commit point (commit_table, and `close`) flushes every
//     file of the table, one flush per file; when it returns 0, every change
//     made before it is on the disk.
//   - A bulk load has the table to itself: from its first write or update to
//     the next commit point the table object keeps the change lock (see
//     "Sharing a table with other programs"), so its changes take no turn of
//     their own. Readers and writers of this library in other objects and
//     processes wait for the commit point as for any change (at most
//     change_lock_timeout, then kTableBusy) and see the load's records from
//     then on. The header counts the load's appends from the commit point on
//     (programs that take no locks see the records then). Commit often when
//     others must get in during a long load. Should the system fail between two commit points,
//     the changes made since the last one may be on the disk in part and in
//     any mix (a record counted whose bytes are missing, an index entry
//     without its record): check the table (quillbox check), or load again
//     from the last commit point.
// A flush that fails is reported: commit_table returns its code (the
// system's: kDiskFull, kGeneralFailure, ...) and `close` returns 1, each with
// the file named in the error text; close closes the files all the same.
//
// Bulk mode belongs to the table object and takes effect when the table is
// next opened (call it before `open`); it stays set until it is turned off.
QUILLBOX_API void set_bulk_mode(vellumData& table, bool on);
QUILLBOX_API bool bulk_mode(const vellumData& table);
// A commit point: flushes the open table's files. 0 (also for a table open
// for reading only, which writes nothing), or the first failure's code;
// kInvalidHandle when the table is not open.
QUILLBOX_API int commit_table(vellumData& table);

// ---- Sequential scans ----------------------------------------------------------
// By default `read` gives its record as the file holds it when read is
// called: never older than the call, and a record another process (or
// another object) holds locked is refused: read returns 1 and stays on the
// record before. Records come from a read-ahead buffer of 64 KB that one read
// of the file fills; each later read uses the buffer while the table keeps
// the turn it was filled in (see "Kept turns" under "Sharing a table with
// other programs"), and else looks at the table file's stamp (one system
// call) and uses the buffer only while the file has not changed since.
// Every write and record lock of this library moves that stamp (a lock moves
// the inode's change time alone). A table file changed within one step of
// its file times (20 ms; two seconds on file systems that keep whole seconds,
// such as FAT), whose stamp could hide a change made in that step, is read
// one record per read. A table whose memo file is open reads
// each record with its memo texts, one at a time.
//
// A walk over many records in record order may ask for a looser rule and
// read far faster: with sequential scan on, `read` takes its records from a
// read-ahead buffer that one read of the file fills with the next 64 KB of
// records. A record is then as the file held it when its buffer was filled:
//   - a record locked by another process or object at that moment is refused
//     as above, when read comes to it;
//   - a change or lock made after it, by anyone, is seen only from the next
//     fill on (a later pass, or after go_to).
// `go_to`, `write`, `update` and open empty the buffer, so a record this
// object changes is read again from the file. A table whose memo file is
// open reads each record as by default: its memo texts must be of the
// record's own version. The tool's dump, table checks
// and index builds read this way. The setting belongs to the table object and
// stays from one open to the next; turning it off (or on) empties the buffer.
QUILLBOX_API void set_sequential_scan(vellumData& table, bool on);

// ---- Creating a table ---------------------------------------------------------
// A new, empty dBASE III table (version 3, today's date, no records) with the
// given fields. Names: 1 to 10 letters, digits or '_', starting with a letter,
// each used once (letter case aside); stored in upper case. Types and widths:
//   C character  width 1-254     N numeric, F float  width 1-20, decimals 0-15
//   D date       width 8         L logical           width 1
//   M memo       width 10
// (decimals of N and F leave room for the point and a digit: width >= decimals + 2.)
// A table with memo fields gets an empty memo file beside it (see "Memo
// files" below) and the version byte of its layout: 0x83 or 0x8B.

struct NewField {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// Empty when the fields make a valid table; otherwise what is wrong, in words.
QUILLBOX_API std::string check_new_fields(const std::vector<NewField>& fields);

// Memo file layouts (see "Memo files" below).
inline constexpr uint8_t kMemoLayout512 = 0;     // dBASE III: 512-byte blocks, 1A 1A ends a text
inline constexpr uint8_t kMemoLayoutBlocks = 1;  // dBASE IV: block headers, free-run chain
inline constexpr uint8_t kMemoLayoutFoxPro = 2;  // FoxPro .fpt: typed blocks; read only

// The memo file of a new table with memo fields: its layout, and for layout 1
// its block size (a nonzero multiple of 512).
struct NewMemoFile {
  uint8_t layout = kMemoLayout512;
  uint16_t block_size = 512;
};

// Creates the table file; an existing file is never replaced. 0, or a code:
// the fields or the memo block size are refused (kNewFieldsRefused), the
// operating system's code of the failed create (kFileExists: the file
// exists), or a write's code; kMemoFileFailed when the memo file can't be
// made. `problem` receives the reason in words. (Codes: result_codes.h.) A
// create that fails half-way deletes the files it made.
// `code_page` goes into header byte 29: the language driver naming the code
// page of the text the table will hold (0x03 cp1252, 0x02 cp850, ...; 0 none).
[[nodiscard]] QUILLBOX_API int create_table(const char* file_name, const std::vector<NewField>& fields,
                                            std::string& problem, const NewMemoFile& memo = {},
                                            uint8_t code_page = 0);

// ---- Memo files --------------------------------------------------------------
// A table of version 0x83 keeps its memo texts in a memo file of 512-byte
// blocks (layout 0), one of version 0x8B in a memo file with block headers and
// a chain of free runs (layout 1). The memo file lies beside the table, named
// like it with the last character replaced by 't' (PEOPLE.DBF: PEOPLE.DBt).
// The open also finds it with its extension in upper or lower case
// (PEOPLE.DBT, PEOPLE.dbt), and for a table reached through a symbolic link,
// beside the link's target; a new memo file takes the letter case of the
// table's extension (PEOPLE.DBT). The production index is found and named the
// same way (PEOPLE.mdx, PEOPLE.MDX).

// The memo file's name for a table file's name, as the format gives it.
QUILLBOX_API std::string memo_file_name(const std::string& table_file_name);

// Creates an empty memo file; an existing file is never replaced, and one
// whose header can't be written is deleted again. Its header
// block names block 1 as the next free one, and in layout 1 gives the block
// size (a nonzero multiple of 512, at most 65024; layout 0 ignores it).
// 0; kMemoFileFailed after a message when the file can't be made (or exists) or the size
// is unusable.
QUILLBOX_API int create_memo_file(const char* memo_file_name, uint8_t memo_layout,
                                  uint16_t block_size);

// Size of the table's open memo file in bytes (either layout), or -1 after a
// message.
QUILLBOX_API int64_t memo_file_size(const vellumData& table);

// The rest work on a table whose memo file (layout 1) is open.

// Size of the table's memo file in bytes, or -1 after a message.
QUILLBOX_API int64_t block_memo_file_size(const vellumData& table);

// Grows the table's memo file to (first_block + count) blocks and moves the
// end of the free-run chain there, keeping the runs chained; adds count to
// the table's `memo_next_block`. The return code of the size change or the
// link's write; kInvalidParameter when the file would shrink.
[[nodiscard]] QUILLBOX_API uint32_t extend_block_memo_file(vellumData& table, uint32_t first_block,
                                                           uint32_t count);

// ---- Looking at an open table -------------------------------------------------

struct FieldLayout {
  std::string name;  // as stored: in the table's code page
  char type;      // 'C', 'N', 'F', 'D', 'L', 'M'; in FoxPro tables also I, B, Y, T,
                  // V, Q, G, P and 0 (the hidden _NullFlags); other letters carried as text
  int width;
  int decimals;
  bool memo;      // the value lives in the memo file (M; in FoxPro tables G and P too)
};

struct TableLayout {
  int version;               // header byte 0: 0x03, 0x83, 0x8B; read only: the FoxPro
                             // family 0x30, 0x31, 0x32 (Visual FoxPro), 0xF5, 0xFB
  int year, month, day;      // date of the last update, as stored (year byte + 1900)
  uint32_t record_count;         // the records the table has: no more than the file holds
  uint32_t header_record_count;  // the count the file's header held at open, which may be more
  int header_length;
  int record_length;
  int code_page;             // header byte 29, the language driver that names the code
                             // page of the table's text (0x03: cp1252, ...); 0: none named.
                             // The engine hands text on as stored, whatever it says.
  int memo_layout;           // 0: 512-byte blocks, 1: block headers, 2: FoxPro .fpt
  bool memo_file_open;       // the table has memo fields and its memo file is open
  int memo_block_size;       // when the memo file is open
  int64_t memo_file_size;    // when the memo file is open
  std::vector<FieldLayout> fields;
};

QUILLBOX_API TableLayout table_layout(const vellumData& table);
// The current record number: 0 before the first record.
QUILLBOX_API int32_t current_record_number(const vellumData& table);
// The current record carries the deletion flag '*'.
QUILLBOX_API bool current_record_deleted(const vellumData& table);

// Makes the record buffer a blank record, as it is after open: every field
// blank, every memo text empty, the deletion flag clear. Files are not
// touched; a `write` then appends the record as setfld fills it.
QUILLBOX_API void blank_record(vellumData& table);

// ---- Fields by number ----------------------------------------------------------------
// Fields count from 1, in descriptor order. A table may hold two fields of one
// name (writers that cut long names to ten characters make them); getfld by
// name gives the first, these reach every field.

// getfld for the field of that number, the whole text (binary memo bytes
// too) in `value`. 0; 1 with the error text set ("Unknown field" for a number
// outside the table, a bad date).
QUILLBOX_API int16_t vellum_getfld_at(vellumData* self, int field_number, std::string& value);

// The field holds no value in the current record: a FoxPro null, a blank
// number, date or date and time, a logical that is neither true nor false
// ('?', blank), a memo field naming no memo. (getfld still gives its text:
// "0" for a blank number, blanks for a blank date.) False for a number
// outside the table.
QUILLBOX_API bool field_is_null(const vellumData& table, int field_number);

// The field's text in the current record is binary data, not text: a FoxPro
// general or picture memo, a memo block of picture or object type, a
// varbinary (Q) field.
QUILLBOX_API bool field_is_binary(const vellumData& table, int field_number);

// getfld with the size of the value buffer: never writes past `value_size`
// bytes. A text that does not fit is cut (and NUL-terminated) and the result
// is 1 with kValueTooLongText, filled with the size needed, in the error text.
// VELLUM_NOT_CALLED when `self` is null.
inline constexpr const char* kValueTooLongText = "Field value needs a buffer of %zu bytes";
QUILLBOX_API int16_t vellum_getfld_sized(vellumData* self, const char* field_name, char* value,
                                         size_t value_size);

// ---- Sharing a table with other programs -----------------------------------
// Several objects, in one process or in several, may have one table open and
// read and change it at the same time; no change is lost and no reader sees
// half of one. The contract:
//  - Changes take turns. Every change takes the table's change lock first: an
//    exclusive byte-range lock on one byte of the table file far past any
//    record (offset 0xFFFFFFFE), held through the table's own handle until
//    the change is written whole (or, when a write fails, taken back whole);
//    in bulk mode, until the next commit point (see "Bulk mode").
//    Changes are: write and update (the record, its memo texts and every
//    index entry), the header written by close (after this object changed
//    the table),
//    tag_create, tag_delete, tag_rebuild_all, rebuild_indexes, mdx_create,
//    production_mdx_create, define_key_file, build_key_file, the key file
//    operations that write (insert_key, insert_entry, delete_current_key,
//    write_key_page, write_anchor, append_built_entry, and finishing such a
//    build), extend_block_memo_file and write_record_raw. A change waits at
//    most `change_lock_timeout` milliseconds for the lock, then gives
//    kTableBusy having written nothing (write and update put "Table is
//    busy..." in the error text). A change whose files can't be read again
//    writes nothing either and gives that read's code.
//  - Each change works from the files as they are, not as they were when
//    the table was opened: holding the lock it reads again what another
//    writer changed since this table last looked (the record count, the memo
//    file's next free block, the pages, tag headers and anchors of every open
//    index), telling by each file's size and times, so an unchanged file costs
//    one look at them. Index pages read or written while the table holds a
//    turn are kept in memory (at most 4 MB an index file) and serve later
//    turns while the file's stamp shows no other writer's change; a change
//    it shows drops them all. An update replaces the record as it is
//    stored now, and its index entries by that record's keys. Before it lets
//    go, a change makes sure its writes show in the files' times, waiting
//    for the clock to pass them when the file system keeps times in coarse
//    ticks.
//  - Readers see whole records. Every record read (read, go_to,
//    lock_and_read_record, index builds), the whole-index walks (tag_entries,
//    key_entries), the finding of the current record's index entries after
//    read and go_to, search_key and the key-file steps (next_key,
//    previous_key), and the table's open hold a shared lock on the same byte
//    while they read, so they see a record with its own memo texts and an
//    index as one change left it; an index another writer changed is read
//    again first. They wait as a change does, then fail
//    (kTableBusy; read and go_to give 1). A record read (or the fill of a
//    read-ahead window, see "Sequential scans") takes its lock in one call,
//    shared from the record's first byte through the change byte, and lets
//    it go before it returns: being shared it never makes another read
//    fail, and lock_record waits such a lock out (an exclusive lock of
//    another handle still fails it at once). Programs that lock a record
//    exclusively without waiting may meet it for that moment. read and
//    go_to past the last record this table knows read the record count
//    again, so records other writers appended are found. What a table object
//    read before another program's change (its current record, field values
//    and the positions of its indexes) stays until its next read.
//  - Kept turns. A table keeps the lock its last turn held, shared after a
//    read and exclusive after a change, while it goes on being used: then
//    its next reads serve the read-ahead window without looking at the file,
//    and its next changes neither take the lock nor read anything again (no
//    other writer can have come in). A thread of this library (started with
//    the first such table) lets the lock go once the table has made no call
//    for 2 ms; every 20 ms it also looks whether another handle waits for the
//    lock (a waiter holds the byte at 0xFFFFFFFD shared while it waits) and
//    then lets it go, the table taking none for the next 10 ms. So another
//    process waits for a busy table about 20 ms, for an idle one about 2 ms;
//    another table object of this process wanting the lock takes it at once
//    (an object between calls lets it go). A table in bulk mode keeps the
//    lock its own way, to its commit points. Programs that take no locks
//    see a change of ours when it returns, as before; a record a read serves
//    from the read-ahead window is at most 20 ms older than the read where
//    they changed it, and our changes read again what they changed once the
//    table lets go.
//  - Record locks (lock_record) cover the record's own bytes. Another
//    handle's lock on a record makes reads of it give kRecordLocked (171),
//    writes of it kRecordWriteFailed (718) and lock_record kLockFailed
//    (716), whether that handle is in this process or another. A table's own
//    locks never stand in its own way. lock_record takes its lock in a
//    writer's turn (waiting for readers that keep the table, see above) and
//    moves the table file's change time, so that reads served from a
//    read-ahead window see the lock; a lock another program takes is seen by
//    the next read of the file. A writer's turn looks once whether any other
//    handle locks a record of the table; when none does, its reads and
//    rewrites of records look for no lock of their own (no other handle can
//    take one before the turn ends). A kept turn looks again every 20 ms, so
//    a lock taken by a program that takes no turns refuses our writes to its
//    record within 20 ms.
//  - Other programs: the locks are the system's byte-range locks
//    (open-file-description locks on Linux, which also conflict with the
//    classic POSIX fcntl locks other programs take). Programs that lock
//    records or the same byte with them are honoured and see ours. Programs
//    that take no locks, or whole-file locks (flock), are not seen and do not
//    see ours: their changes are not coordinated with ours; a change of
//    theirs is read again by our next change once it moved the file's size
//    or times.
//  - A writer killed part-way leaves every record whose write had returned
//    as it was. What it left unfinished is at most: a record written but not
//    counted (the next append writes over it), an index change cut short
//    (check_table names the damage, rebuild_indexes repairs it), memo blocks
//    no record names. In the 512-byte-block memo layout an update
//    rewrites a text that keeps its size in place before the record: a kill
//    between the two leaves that one record's new text beside its old
//    fields. The system writes a file a page (4096 bytes) at a time and a
//    kill can stop a write between two pages: a record being rewritten that
//    crosses a page boundary of the table file may keep its old bytes after
//    the boundary, and its memo field may then name a block that holds no
//    text of its own (check_table names it; the record needs its values set
//    again, its memo field emptied first).
//  - The process's file-size limit: a write past it fails with kDiskFull
//    instead of ending the process. The limit is looked at once per tick of
//    the system's coarse clock (at most a few milliseconds): a program that
//    lowers its limit while it runs waits a tick before writing past it.
//  - Threads: one object belongs to one thread at a time (see vellum.h); two
//    objects on one table in two threads take turns as two processes do.
//    A child process made by fork keeps no turn of its parent's tables.
//    `lock_timeout`, `change_lock_timeout` and `table_list` are process-wide
//    and unguarded: set and use them from one thread.

// How long a change or a record read waits for another writer, in
// milliseconds (default 5000).
extern QUILLBOX_API uint32_t change_lock_timeout;

// ---- Record locks and the engine's own tables -------------------------------
// A table holds at most one record lock: the byte range of its current
// record. Released by the next lock_record (which moves it, in one call),
// unlock_record, a successful update of the record, or closing the table.

// How long lock_record waits for another handle's lock, in milliseconds
// (default 0: it fails at once).
extern QUILLBOX_API uint32_t lock_timeout;

// Locks the current record, releasing the range held before in the same call.
// 0, or kLockFailed after its messages (nothing is held then).
QUILLBOX_API int lock_record(vellumData& table);
// Releases the held range; does nothing when none is held.
QUILLBOX_API void unlock_record(vellumData& table);
// lock_record, then reads the record at the file position (see seek_end and
// the record reads): lock_record's code when it failed, else the read's.
QUILLBOX_API int lock_and_read_record(vellumData& table);

// Table objects of the engine, without a vellum object: kept in `table_list`
// (linked through next_table, in the order they were made) until
// close_table. The head of the list; null when it is empty.
extern QUILLBOX_API vellumData* table_list;

// Opens a table read-write with its production .mdx (when its header marks
// one; a failure prints "Error will opening production mdx file" and the
// table goes on without it) and its memo file. Null after a message when the
// table file can't be opened or read, or its memo file can't be opened.
QUILLBOX_API vellumData* open_table(const char* file_name);
// A cleared table object added at the end of table_list; null after "alloc
// error".
QUILLBOX_API vellumData* new_table_object();
// The first object of table_list whose name (set_table_name) equals `name`
// without regard to letter case; null when none does.
QUILLBOX_API vellumData* find_table(const char* name);
// Names an engine table for find_table.
QUILLBOX_API void set_table_name(vellumData& table, const char* name);
// Closes the table as `close` does (header, memo, table and index files),
// takes it out of table_list and releases it. 0, or the code of a header
// write (or, in bulk mode, a flush) that failed; the table is released all
// the same.
QUILLBOX_API int close_table(vellumData* table);
// Closes every table of table_list, in the order they were opened.
QUILLBOX_API void close_all_tables();
// Makes the last record current and puts the file position behind it, where
// the next record would go. The record count is read from the file. 0, or
// kSeekFailed after "Unable to reposition at end of file rc = %3.3d".
QUILLBOX_API int seek_end(vellumData& table);
// Writes the record buffer at the file position, with no memo, index or
// header work (under the change lock). The write's return code; kTableBusy.
QUILLBOX_API uint32_t write_record_raw(vellumData& table);

// ---- Messages ---------------------------------------------------------------------
// The lower layers print their messages on standard output. A program that
// keeps standard output for itself can take them instead; nullptr restores
// standard output.
using MessageHandler = void (*)(const char* text, size_t length);
QUILLBOX_API void set_message_handler(MessageHandler handler);

// ---- Progress ---------------------------------------------------------------------
// Work that walks every record (index builds and rebuilds, checks) says how
// far it is: `done` of `total` steps of the work named `what` ("building tag
// NAMES"), with done 0 when it starts and done == total when it ends, and
// calls in between every few thousand records. nullptr (the start value)
// reports nothing. Process-wide.
using ProgressHandler = void (*)(const char* what, uint64_t done, uint64_t total);
QUILLBOX_API void set_progress_handler(ProgressHandler handler);

// ---- Multiple-index files ------------------------------------------------
// A .mdx file keeps several indexes of one table, its tags; each tag orders
// the records by a key made of one or more fields (names joined by '+').
// The file the table header marks (byte 28) opens with the table, and every
// write and update keeps all its tags current. These operations create files
// and tags and read a tag in key order. They print their messages on standard
// output and return 0 or a code; production_mdx_create and tag_create also
// empty the table's error text first and leave in it why they refused or
// what failed.

// Tags created from now on admit each key once (process-wide; off at start).
QUILLBOX_API void set_create_unique(bool unique);
// What mdx_create does with a file that exists: 0 fail (the start value),
// 1 open it, 2 replace it. Process-wide.
QUILLBOX_API void set_exists_action(uint32_t action);

// Creates an empty .mdx at `path` and adds it to the table's indexes. 0;
// kMdxCreateFailed when the file can't be created.
QUILLBOX_API int mdx_create(vellumData& table, const char* path);
// Creates the table's production file (its name with ".mdx", in the letter
// case of its extension: PEOPLE.DBF gets PEOPLE.MDX) and marks the table
// header, unless the table has its production file open already. 0, or
// mdx_create's code, or the header write's (the new file is deleted again);
// kChangesRefused, with the reason in the error text, for a table opened
// for reading only or of a version we don't write.
QUILLBOX_API int production_mdx_create(vellumData& table);
// Adds a tag to the table's first index, which must be a .mdx, and builds it
// from every record. 0; kInvalidTagName; kFieldNotKeyable (memo, logical or
// float field); kTagNameInUse (also an unknown field); kKeyTooLong (over 100
// bytes); kMdxSizeError (no room for another tag, 47 at most); kChangesRefused
// as for production_mdx_create; other codes for file errors, after which the
// file is as before (the error text says what failed).
QUILLBOX_API int tag_create(vellumData& table, const char* name, const char* expression);

// The checks tag_create makes before it changes anything (name, key fields
// and length, room for another tag in the table's production file when it
// has one open): 0, or the code tag_create would refuse with, after its
// message and with the error text saying so. Nothing is written, so a caller
// may check a tag before it creates the production file for it.
QUILLBOX_API int check_tag_definition(vellumData& table, const char* name, const char* expression);

struct TagInfo {
  std::string name;
  std::string expression;
  char key_type = 'C';  // 'C' character, 'N' numeric
  bool unique = false;
};
// The tags of every .mdx the table has open, in file order.
QUILLBOX_API std::vector<TagInfo> list_tags(const vellumData& table);

struct TagEntry {
  int32_t record = 0;
  // A numeric key of 8 bytes printed with "%f"; any other key its bytes as
  // stored (also the 12-byte numeric and the date keys of dBASE IV's tags).
  std::string key;
};
// The entries of the named tag (any letter case) in key order, read from the
// first key on. False when no open .mdx has such a tag.
QUILLBOX_API bool tag_entries(vellumData& table, const char* tag_name,
                               std::vector<TagEntry>& entries);

// The key the named tag (any letter case) takes for the record buffer as it
// stands, in the form tag_entries gives keys. False when no open .mdx has
// such a tag, or when its keys are of a form this library does not build.
QUILLBOX_API bool record_tag_key(const vellumData& table, const char* tag_name, std::string& key);

// Removes the tag of that name (any letter case) from the open .mdx that
// holds it. Its descriptors behind it move one slot down; its pages stay in
// the file, unused. The controlling tag, when deleted, leaves the file
// without one; the last tag leaves a valid .mdx of no tags, which stays the
// table's production file. 0; kNoSuchTag ("Can not find tagname");
// kAccessDenied on a table open for reading only; a write's code.
QUILLBOX_API int tag_delete(vellumData& table, const char* tag_name);

// ---- Walks over every index ---------------------------------------------------
// The table's index list holds its open indexes in the order they were opened
// or created; the production .mdx, when open, comes first. These are their
// file names in that order, so an index can be named by its place.
QUILLBOX_API std::vector<std::string> index_files(const vellumData& table);

// After the table was moved to its current record through the index at place
// `moved`: every other index, and every tag of that one but its controlling
// tag, is searched for the current record's entry (a key file moved through
// stands on it already).
QUILLBOX_API void resync_indexes(vellumData& table, size_t moved);
// Places every tag and key file before its first entry, or behind its last.
QUILLBOX_API void rewind_indexes(vellumData& table);
QUILLBOX_API void indexes_to_end(vellumData& table);

// Creates every tag of the .mdx at place `index` again from its name, key
// expression and unique byte, with pages from block 4 on; the file ends
// behind the last new page, and the controlling tag stays the tag of its
// name. Every record is read once first: one that can't be read leaves the
// file as it was and its read's code is the result. A tag that can't be made
// again is removed with a message naming it, never left with part of its
// entries. 0, or the first failure's code; kAccessDenied on a table open for
// reading only; kChangesRefused, with the reason in the error text, for a
// table of a version we don't write.
QUILLBOX_API int tag_rebuild_all(vellumData& table, size_t index);

// Builds every index of the list anew from the records (tag_rebuild_all for
// each .mdx, build_key_file for each key file, which a failure leaves as it
// was), going on past one that fails. A production .mdx the table
// header marks but that could not be opened with the table (damaged pages) is
// opened again for this and rebuilt from its tag table. The table then stands
// on the record it stood on. 0, or the first failure's code.
QUILLBOX_API int rebuild_indexes(vellumData& table);

// ---- Checking a table and its companion files ----------------------------------
// Reads the table, its memo file and its indexes from disk without changing
// them, and says what is wrong, each problem with its place. The table: its
// header against the file's size, its field descriptors, every record
// readable with a valid deletion flag. The memo file: every record's text
// reachable, inside the file and ended, no two records' texts overlapping;
// for the block-header layout, a free-run chain that ends at the end of the
// file without loops and overlaps no text. Every tag of the production .mdx:
// its tag table and headers usable, its pages inside the file and its own,
// one entry per record (per key, in a unique tag) holding that record's key,
// in key order, as read from the pages on disk. Of a FoxPro table only the
// table file is checked: its header against the file's size, its record
// length, every record's deletion flag. The files are read as they stand,
// without waiting for writers: a change under way shows as damage.

struct CheckFinding {
  std::string file;     // the file the problem lies in
  std::string place;    // where in it: "header", "record 7, field NOTE", "tag NAMES, block 12 entry 3"
  std::string problem;  // what is wrong, in words
};

struct CheckSummary {
  std::vector<CheckFinding> findings;  // empty: everything checked is sound
  uint32_t records = 0;     // records read
  uint32_t memo_texts = 0;  // memo texts read
  uint32_t tags = 0;        // tags walked
  uint64_t entries = 0;     // index entries read
};

QUILLBOX_API CheckSummary check_table(const char* table_file_name);

// ---- Key files (.ndx) -----------------------------------------------------
// A key file orders a table's records by one key (field names joined by '+',
// as for tags) in a B-tree of 512-byte pages. A client opens or defines key
// files into a table's index list: the instance data of a `vellum` object
// whose table `open` opened (Vellum::data()), or a table of the engine's own.
// From then on `read` and `go_to` position every key file on the current
// record, `write` and `update` keep every key file current (a unique key file
// refuses a key it holds with kDuplicateKey; a damaged key file makes them
// refuse with kKeyFileError, nothing written), and `close` closes them. The
// operations print their messages on standard output and return 0 or a code.

// Names an open key file of a table. It names nothing any more once the key
// file or its table is closed: the operations then give kInvalidHandle (-1
// where they give record numbers, false where they give a flag).
struct KeyFileId {
  uint32_t serial = 0;
};

// Opens an existing key file. 0; kKeyFileError (the file can't be opened, its
// anchor can't be read, or it is malformed: a key length of 0 or over 100, an
// entry size or keys per page that doesn't fit a page, a root or child page
// outside the file, a chain of child pages that loops); kKeyFieldMissing (the
// expression names a field the table lacks).
QUILLBOX_API int open_key_file(vellumData& table, const char* path, KeyFileId* opened = nullptr);
// Closes the key file and takes it out of the table's index list. 0, or the
// code of finishing a build fed by append_built_entry.
QUILLBOX_API int close_key_file(vellumData& table, KeyFileId key_file);

// Creates a key file over the expression (kept as given) and builds it from
// every record. The key is numeric (an 8-byte double: the sum of the fields'
// values) when every field is numeric, else the fields' bytes one behind the
// other. Refused with no file made: kFieldNotKeyable (memo, logical or float
// field), kUnknownKeyField (a name that is no field; names keep any blanks
// around them), kKeyTooShort ("Key length too short": no field named at all),
// kKeyTooLong (over 100 bytes, or an expression over 487 characters).
// kKeyFileCreateFailed when the file can't be made (one that exists is left
// alone unless set_exists_action says otherwise). After that, kKeyFileError
// when its anchor can't be written, else the build's result; a define that
// fails is taken back whole: the key file leaves the index list, a file it
// made is deleted, and the error text says what failed. The unique byte comes
// from set_create_unique.
QUILLBOX_API int define_key_file(vellumData& table, const char* path, const char* expression,
                                 KeyFileId* defined = nullptr);
// Builds the key file anew from every record that passes the record filter,
// its old pages dropped; the table then stands on the record it stood on. A
// unique key file keeps the first record of each key ("Duplicate key not
// written to index file" for each other). 0; kNoSortMemory; a record read's
// code; kKeyFileError when a page write failed; a system code of cutting the
// file behind its last page. A build that fails leaves the key file as it
// was, the error text saying what failed.
QUILLBOX_API int build_key_file(vellumData& table, KeyFileId key_file);
// A build fed by the client, in key order: appends (key, record) to a key file
// without entries (one defined over an empty table), leaf by leaf. The tree is
// finished when any other operation reaches the key file. 0; kInvalidParameter
// for a key out of order or of the wrong length, or a key file with entries;
// kDuplicateKey for a repeated key of a unique key file; kKeyFileError.
QUILLBOX_API int append_built_entry(vellumData& table, KeyFileId key_file,
                                    const std::string& key, int32_t record);

struct KeyFileInfo {
  std::string file_name;
  std::string expression;
  char key_type = 'C';        // 'C' character, 'N' numeric (8-byte double)
  int key_length = 0;
  int entry_size = 0;
  int keys_per_page = 0;
  bool unique = false;
  uint32_t root_page = 0;      // 0: no page yet
  uint32_t next_free_page = 0;
  uint64_t file_size = 0;      // bytes
};
QUILLBOX_API bool key_file_info(vellumData& table, KeyFileId key_file, KeyFileInfo& info);
// Every entry in key order, from the first key on.
QUILLBOX_API bool key_entries(vellumData& table, KeyFileId key_file,
                              std::vector<TagEntry>& entries);

// The key of the record in the table's buffer, as the key file stores it:
// key-length bytes, or a numeric key's 8-byte double. 0 or kInvalidHandle.
QUILLBOX_API int build_key(vellumData& table, KeyFileId key_file, std::string& key);

// Search targets for search_key; a target above 0 asks for the entry of an
// equal key whose record number it is (that number, or -1 when a greater key
// comes first). A character key compares over the shorter of text and key; a
// numeric key file reads the text as a number (no number reads as 0).
inline constexpr int32_t kKeyAtLeast = 0;   // the first entry not less: its record, 0 when none
inline constexpr int32_t kKeyGreater = -1;  // the first entry greater, 0 when its leaf ends first
inline constexpr int32_t kKeyExact = -2;    // kKeyExact when an equal key exists, else -1 or 0
// Searches from the root; -1 for a key file without pages. The key file then
// stands where the search stopped, for next_key, previous_key and
// delete_current_key.
QUILLBOX_API int32_t search_key(vellumData& table, KeyFileId key_file, const char* text,
                                int32_t target);

// A level of the key file's page chain: 0 the root's, each level down one
// more; kCurrentLevel the level where the last search, step or insertion stopped.
inline constexpr int kCurrentLevel = -1;

// Steps the level one entry on (back): the record number of the entry it
// reaches (on a level above the leaves, the block of its child), -1 at the
// end (start).
QUILLBOX_API int32_t next_key(vellumData& table, KeyFileId key_file, int level = kCurrentLevel);
QUILLBOX_API int32_t previous_key(vellumData& table, KeyFileId key_file, int level = kCurrentLevel);

// Inserts (key, record) at its place in key order; `key` as build_key gives
// it. 0; kDuplicateKey ("Would add duplicate") in a unique key file that holds
// the key; kKeyFileError; kInvalidParameter for a key of the wrong length.
QUILLBOX_API int insert_key(vellumData& table, KeyFileId key_file, const std::string& key,
                            int32_t record);
// Puts one entry into the page the level stands on, at its position, and
// splits pages up to a new root as needed: the step insert_key takes after its
// search. Without pages the entry starts the root leaf; with `left` and
// `record` both above 0 a new root is made over the old one, leading left to
// block `left` and right to block `record`. Else `right`, when above 0, becomes
// the child of the entry behind the new one. 0, kKeyFileError, kInvalidParameter.
QUILLBOX_API int insert_entry(vellumData& table, KeyFileId key_file, int level,
                              const std::string& key, uint32_t left, uint32_t right,
                              int32_t record);
// Removes the leaf entry the key file stands on. 0; kInvalidParameter when it
// stands on none; kKeyFileError.
QUILLBOX_API int delete_current_key(vellumData& table, KeyFileId key_file);

// Page input and output of the level's page, and of the anchor. 0;
// kKeyFileError after a message; kInvalidParameter for a level the chain
// lacks.
QUILLBOX_API int read_key_page(vellumData& table, KeyFileId key_file, int level = kCurrentLevel);
QUILLBOX_API int write_key_page(vellumData& table, KeyFileId key_file, int level = kCurrentLevel);
QUILLBOX_API int write_anchor(vellumData& table, KeyFileId key_file);

}  // namespace quillbox
