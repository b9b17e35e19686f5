// The walks over a table's index list that the record layer and navigation
// make. Each dispatches on the index's kind (key file or multiple-index file).
#pragma once

#include <string>

#include "core/table.h"

namespace quillbox {

// The index that orders navigation: the first entry, or the second when the
// first is a multiple-index file without a controlling tag.
bool has_controlling_index(const vellumData& table);

// After a record read: every index takes the key of the record in the buffer.
void refresh_current_keys(vellumData& table);
// Every index takes the key of the given record bytes (the record as it is
// stored, when the buffer holds changes not yet written).
void take_current_keys(vellumData& table, const uint8_t* record);

// Before a change: every index drops what it holds of its file in memory and
// reads it again, as another writer may have left it. 0, or the first
// failure's code.
int reload_indexes(vellumData& table);

// Append, phase 1: 222 when a unique index already holds the record's key.
int check_unique_for_append(vellumData& table);
// Append, phase 4: insert the new record's key into every index.
void insert_appended_entries(vellumData& table);

// Rewrite, phase 1: 222 when a changed key is held by a unique index; else
// position every index on the record's old entry.
int prepare_rewrite_entries(vellumData& table);
// Rewrite, phase 4: replace the entries whose key changed.
void update_rewritten_entries(vellumData& table);

// After read or go_to: find each index's entry for the current record. With
// `all` false the controlling index is left as the read left it.
void reposition_indexes(vellumData& table, bool all);

// The first tag of the table's indexes whose keys this library can't build
// ("NAME of path"), or empty. A write would leave such a tag stale, so the
// record layer refuses writes while one is open.
std::string index_not_kept(vellumData& table);

// Opens the table's production multiple-index file into the index list.
// 0, or a nonzero code after which the table goes on without it.
int open_production_index(vellumData& table, const char* mdx_path);

// Closes every index, in list order, and empties the list.
void close_indexes(vellumData& table);

}  // namespace quillbox
