// One open index of a table: a key file (.ndx) or a multiple-index file (.mdx).
// The table keeps them in its index list, in the order they were opened or
// created; the walks over that list (on every read, append, rewrite and
// navigation, and at close) call the operations below, which each kind
// carries out in its own way. Neither kind knows the other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_services.h"
#include "platform/file_watch.h"

namespace quillbox {

struct vellumData;
class RecordSource;

enum class IndexKind : uint8_t { key_file = 0, multi_index = 1 };

// What an index holds in memory (its header, its parts and where each
// stands), kept before a change to the table so that the change can be called
// off or taken back.
class IndexState {
 public:
  virtual ~IndexState() = default;
  // Puts the index back as it was kept. With `files_changed` (the change wrote
  // to the index's file, and the file's bytes were put back since) the pages
  // held in memory are read again from the file, and a page that can't be
  // read leaves the index damaged; without, only searches and steps may have
  // moved it, and its pages are as they were.
  virtual void put_back(bool files_changed) = 0;
};

struct IndexHandle {
  explicit IndexHandle(IndexKind k);
  virtual ~IndexHandle() = default;
  IndexHandle(const IndexHandle&) = delete;
  IndexHandle& operator=(const IndexHandle&) = delete;

  IndexKind kind;
  std::string file_name;      // as passed to the open or create
  FileHandle file_handle = 0;
  uint32_t open_action = 0;   // the action word the open reported; kept, not used
  // Names this index to the engine's callers; no two indexes of the process
  // share one, so a name outlives neither its index nor its table.
  const uint32_t serial;
  // The file as this index's pages and headers in memory last matched it.
  FileWatch watch;
  // Set while the table holds a turn (the change lock, or a reader's turn
  // over this index) that found the file as `watch` saw it or read it again:
  // no other writer can change the file until the turn ends, so pages read
  // or written meanwhile may be kept in memory and read from there.
  bool caught_up = false;

  // Whether the index orders the table's navigation when it stands first in
  // the list (a multiple-index file does only with a controlling tag).
  virtual bool orders_navigation() const { return true; }

  // A part of the index whose keys this library can't build ("NAME of path"),
  // or empty. A write would leave such a part stale.
  virtual std::string unkept_part() const { return {}; }

  // What the index holds now, to be put back if a change is called off or
  // taken back.
  virtual std::unique_ptr<IndexState> keep_state() = 0;

  // The file no longer matches the table (a change could not be taken back
  // in it): no further change is made to it.
  virtual void mark_damaged() = 0;

  // For messages: the file with its parts ("t.mdx (tags NAME, CITY)"), and
  // the part the last change worked on ("tag NAME of index file t.mdx").
  virtual std::string describe() const { return file_name; }
  virtual std::string working_part() const { return "index file " + file_name; }

  // After a record read: the key of the record in the buffer becomes the
  // index's current key, belonging to the table's current record.
  virtual void refresh_current_key(const vellumData& table) = 0;

  // Append, before anything is written: 0; kDuplicateKey when a unique key
  // already holds the key of the record in the buffer; or a code saying the
  // index can't be kept current (its file is damaged). Leaves the current
  // keys as they were.
  virtual int check_unique(const vellumData& table) = 0;

  // Append, once the record is stored: adds the table's current record with
  // its key. 0, or the code of the first write that failed (the change then
  // stops; working_part() names where).
  virtual int insert_record(const vellumData& table) = 0;

  // Rewrite, before anything is written: kDuplicateKey when the record's key
  // changed to one a unique key holds (the index is left as it was), or a code
  // saying the index can't be kept current; else 0, with the index standing on
  // the record's old entry.
  virtual int prepare_rewrite(const vellumData& table) = 0;

  // Rewrite, once the record is stored: replaces the record's entry when its
  // key changed (or adds it when the index had none). 0, or the code of the
  // first write that failed, as for insert_record.
  virtual int apply_rewrite(const vellumData& table) = 0;

  // After read or go_to: finds the entry of the table's current record. With
  // `all` false (a read) a multiple-index file leaves its first tag alone.
  virtual void reposition(const vellumData& table, bool all) = 0;

  // After the table moved to its current record through this index
  // (`moved_here`) or through another: finds the current record's entry
  // wherever the move did not already stand on it.
  virtual void resync(const vellumData& table, bool moved_here) = 0;

  // Places the index before its first entry, or behind its last.
  virtual void rewind() = 0;
  virtual void to_end() = 0;

  // Before a change, when another writer changed the file: drops every page
  // and header held in memory, reads them again from the file and stands
  // again on the entries it stood on, found by their keys and records. 0, or
  // the code of a read that failed (the index then takes no changes).
  virtual int reload(const vellumData& table) = 0;

  // Builds the index anew from every record. 0, or the build's code.
  virtual int rebuild(vellumData& table, RecordSource& records) = 0;

  // Closes the file and releases what the index holds. 0.
  virtual int close() = 0;
};

}  // namespace quillbox
