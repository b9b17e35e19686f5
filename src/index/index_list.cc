#include "index/index_list.h"

namespace quillbox {

// No index kind is supported yet: the list stays empty and every walk is empty.
bool has_controlling_index(const vellumData& table) { return !table.index_list.empty(); }
void refresh_current_keys(vellumData&) {}
int check_unique_for_append(vellumData&) { return 0; }
void insert_appended_entries(vellumData&) {}
int prepare_rewrite_entries(vellumData&) { return 0; }
void update_rewritten_entries(vellumData&) {}
void reposition_indexes(vellumData&, bool) {}
int open_production_index(vellumData&, const char*) { return 150; }
void close_indexes(vellumData& table) { table.index_list.clear(); }

}  // namespace quillbox
