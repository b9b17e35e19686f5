// The walks over a table's index list that the record layer and navigation
// make. Each takes the indexes in list order and leaves the work to the
// index's own kind (core/index_handle.h).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/table.h"

namespace quillbox {

// The index that orders navigation: the first entry, or the second when the
// first is a multiple-index file without a controlling tag.
bool has_controlling_index(const vellumData& table);

// After a record read: every index takes the key of the record in the buffer.
void refresh_current_keys(vellumData& table);

// Before a change, holding the table's change lock: every index whose file
// another writer changed reads it again (IndexHandle::reload). 0, or the
// first failure's code (every index is still tried).
int catch_up_indexes(vellumData& table);

// Append, phase 1: kDuplicateKey when a unique index already holds the
// record's key; another code when an index can't be kept current.
[[nodiscard]] int check_unique_for_append(vellumData& table);
// Append, phase 4: insert the new record's key into every index. 0; or
// kIndexWriteFailed when an index could not be written, with the error text
// naming the part that failed and its code. The walk stops there: the indexes
// before it hold the record, the caller takes the change back.
[[nodiscard]] int insert_appended_entries(vellumData& table);

// Rewrite, phase 1: kDuplicateKey when a changed key is held by a unique
// index, another code when an index can't be kept current; else 0, with every
// index positioned on the record's old entry.
[[nodiscard]] int prepare_rewrite_entries(vellumData& table);
// Rewrite, phase 4: replace the entries whose key changed. 0, or
// kIndexWriteFailed as for insert_appended_entries.
[[nodiscard]] int update_rewritten_entries(vellumData& table);

// After read or go_to: find each index's entry for the current record. With
// `all` false the controlling index is left as the read left it.
void reposition_indexes(vellumData& table, bool all);

// The first part of the table's indexes whose keys this library can't build
// ("NAME of path"), or empty. A write would leave such a part stale, so the
// record layer refuses writes while one is open.
std::string index_not_kept(vellumData& table);

// Opens the table's production multiple-index file into the index list.
// 0, or a nonzero code after which the table goes on without it.
int open_production_index(vellumData& table, const char* mdx_path);

// Closes every index, in list order, and empties the list.
void close_indexes(vellumData& table);

// What every index of the list holds in memory, kept before a change to the
// table so that it can be put back when the change is called off or taken back.
struct IndexListState {
  std::vector<std::pair<const IndexHandle*, std::unique_ptr<IndexState>>> kept;  // in list order
};
IndexListState save_index_states(vellumData& table);
// Puts the state back after the change's writes to the files were put back:
// indexes added to the list since are closed and dropped. With
// `files_changed` (the change wrote, or tried to), pages held in memory are
// read again from the files.
void restore_index_states(vellumData& table, const IndexListState& state, bool files_changed);

}  // namespace quillbox
