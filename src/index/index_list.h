// The walks over a table's index list that the record layer and navigation
// make. Each dispatches on the index's kind (key file or multiple-index file).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/table.h"
#include "mdx/mdx_state.h"

namespace quillbox {

struct IndexTag;

// The index that orders navigation: the first entry, or the second when the
// first is a multiple-index file without a controlling tag.
bool has_controlling_index(const vellumData& table);

// After a record read: every index takes the key of the record in the buffer.
void refresh_current_keys(vellumData& table);

// Append, phase 1: 222 when a unique index already holds the record's key.
[[nodiscard]] int check_unique_for_append(vellumData& table);
// Append, phase 4: insert the new record's key into every index. 0; or the
// code of the first entry that could not be made, with the error text naming
// its tag and file (entries before it stay made).
[[nodiscard]] int insert_appended_entries(vellumData& table);

// Rewrite, phase 1: 222 when a changed key is held by a unique index; else
// position every index on the record's old entry.
[[nodiscard]] int prepare_rewrite_entries(vellumData& table);
// Rewrite, phase 4: replace the entries whose key changed. 0, or a code as
// for insert_appended_entries.
[[nodiscard]] int update_rewritten_entries(vellumData& table);

// After read or go_to: find each index's entry for the current record. With
// `all` false the controlling index is left as the read left it.
void reposition_indexes(vellumData& table, bool all);

// The first tag of the table's indexes whose keys this library can't build
// ("NAME of path"), or empty. A write would leave such a tag stale, so the
// record layer refuses writes while one is open.
std::string index_not_kept(vellumData& table);

// Finds, in every tag of the index but `keep` (null: every tag), the entry
// of the current record.
void reposition_index(vellumData& table, IndexHandle& index, const IndexTag* keep);

// Opens the table's production multiple-index file into the index list.
// 0, or a nonzero code after which the table goes on without it.
int open_production_index(vellumData& table, const char* mdx_path);

// Closes every index, in list order, and empties the list.
void close_indexes(vellumData& table);

// The indexes' state in memory, kept before a change to the table so that it
// can be put back when the change is taken back.
struct IndexListState {
  size_t count = 0;  // indexes in the list
  std::vector<std::pair<const IndexHandle*, MdxState>> mdx;
};
IndexListState save_index_states(const vellumData& table);
// Puts the state back after the change's writes to the files were put back:
// indexes added to the list since are closed and dropped. With
// `files_changed` (the change wrote, or tried to), pages held in memory are
// read again from the files.
void restore_index_states(vellumData& table, const IndexListState& state, bool files_changed);
// Marks the index damaged: no further change is made to it.
void mark_index_damaged(IndexHandle& index);

// The index file's name with its tags, for messages: "t.mdx (tags NAME, CITY)".
std::string index_names(const IndexHandle& index);

}  // namespace quillbox
