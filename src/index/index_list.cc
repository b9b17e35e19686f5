#include "index/index_list.h"

#include <algorithm>

#include "core/change_lock.h"
#include "mdx/mdx_file.h"

namespace quillbox {
namespace {

// An index could not be changed: the error text names the part that failed.
// The change stops there; the caller takes it back.
int index_failed(vellumData& table, const IndexHandle& index, int code) {
  set_error_text(table, "Updating %s failed (code %d)", index.working_part().c_str(), code);
  return kIndexWriteFailed;
}

}  // namespace

bool has_controlling_index(const vellumData& table) {
  const auto& list = table.index_list;
  if (list.empty()) return false;
  return list.front()->orders_navigation() || list.size() > 1;
}

void refresh_current_keys(vellumData& table) {
  for (auto& index : table.index_list) index->refresh_current_key(table);
}

int catch_up_indexes(vellumData& table) {
  int first_failure = 0;
  for (auto& index : table.index_list) {
    int rc = catch_up_index(table, *index);
    if (first_failure == 0) first_failure = rc;
  }
  return first_failure;
}

int check_unique_for_append(vellumData& table) {
  for (auto& index : table.index_list) {
    if (int rc = index->check_unique(table); rc != 0) return rc;
  }
  return 0;
}

int insert_appended_entries(vellumData& table) {
  for (auto& index : table.index_list) {
    if (int rc = index->insert_record(table); rc != 0) return index_failed(table, *index, rc);
  }
  return 0;
}

int prepare_rewrite_entries(vellumData& table) {
  for (auto& index : table.index_list) {
    if (int rc = index->prepare_rewrite(table); rc != 0) return rc;
  }
  return 0;
}

int update_rewritten_entries(vellumData& table) {
  for (auto& index : table.index_list) {
    if (int rc = index->apply_rewrite(table); rc != 0) return index_failed(table, *index, rc);
  }
  return 0;
}

void reposition_indexes(vellumData& table, bool all) {
  auto& list = table.index_list;
  size_t e = 0;
  bool skip_next = false;
  if (!all && !list.empty()) {
    // Navigation by read leaves the controlling index as the read left it.
    if (list.front()->orders_navigation()) e = 1;
    else skip_next = true;
  }
  while (e < list.size()) {
    // The pages are read in a reader's turn, as the file holds them now.
    ReadTurn turn(table, *list[e]);
    if (turn.status() == 0) list[e]->reposition(table, all);
    ++e;
    if (skip_next) {
      ++e;
      skip_next = false;
    }
  }
}

std::string index_not_kept(vellumData& table) {
  for (auto& index : table.index_list) {
    if (std::string part = index->unkept_part(); !part.empty()) return part;
  }
  return {};
}

int open_production_index(vellumData& table, const char* mdx_path) {
  return mdx_open(table, mdx_path);
}

void close_indexes(vellumData& table) {
  for (auto& index : table.index_list) index->close();
  table.index_list.clear();
}

IndexListState save_index_states(vellumData& table) {
  IndexListState state;
  for (auto& index : table.index_list) state.kept.emplace_back(index.get(), index->keep_state());
  return state;
}

void restore_index_states(vellumData& table, const IndexListState& state, bool files_changed) {
  auto& list = table.index_list;
  auto kept = [&](const IndexHandle* index) {
    return std::any_of(state.kept.begin(), state.kept.end(), [&](const auto& k) { return k.first == index; });
  };
  for (auto& index : list) {
    if (!kept(index.get())) index->close();
  }
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& index) { return !kept(index.get()); }),
             list.end());
  for (const auto& [index, index_state] : state.kept) {
    bool listed = std::any_of(list.begin(), list.end(), [&](const auto& each) { return each.get() == index; });
    if (listed) index_state->put_back(files_changed);
  }
}

}  // namespace quillbox
