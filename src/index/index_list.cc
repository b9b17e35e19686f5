#include "index/index_list.h"

#include <cstring>

#include "mdx/mdx_file.h"
#include "mdx/mdx_state.h"
#include "mdx/tag_insert.h"
#include "mdx/tag_key.h"
#include "mdx/tag_search.h"

// Every walk below takes the list in order and dispatches on the index's kind.
// Key files (.ndx) are not handled yet: their entries are passed over.

namespace quillbox {
namespace {

using Key = uint8_t[kMaxKeyLength + 2];

const uint8_t* record_bytes(const vellumData& table) { return table.record_buffer.data(); }

// Searches the tag for `key` and steps on until the entry of `record`. The
// result: `record` when found; -1 when the tag has no such entry (a greater
// key came first, or the tag ended).
int32_t find_entry(MultiIndexFile& mdx, IndexTag& tag, const uint8_t* key, int32_t record) {
  SearchKey search = exact_key(tag, key);
  int32_t found = tag_search(mdx, tag, search, tag.root.get(), record);
  for (uint64_t steps = step_limit(mdx, tag); found != record && steps > 0; --steps) {
    if (found <= 0 || compare_with_entry(tag, search, tag.current_key) < 0) return -1;
    found = tag_next(mdx, tag.leaf);
  }
  return found == record ? record : -1;
}

// Whether a unique tag holds the key already.
bool unique_tag_holds(MultiIndexFile& mdx, IndexTag& tag, const uint8_t* key) {
  return tag.header.unique() &&
         tag_search(mdx, tag, exact_key(tag, key), tag.root.get(), kExactMatch) == kExactMatch;
}

// A tag's entry could not be changed: the error text names the tag and its file.
int tag_failed(vellumData& table, const MultiIndexFile& mdx, const IndexTag& tag, int code) {
  char name[kTagNameSize + 1];
  tag.descriptor.name(name);
  set_error_text(table, "Updating tag %s of index file %s failed (code %d)", name, mdx.file_name.c_str(), code);
  return code;
}

void reposition_tags(MultiIndexFile& mdx, const vellumData& table, const IndexTag* keep) {
  Key key = {};
  for (auto& each : mdx.tags) {
    IndexTag& tag = *each;
    if (&tag == keep || !tag.keys_built_here()) continue;
    build_tag_key(tag, record_bytes(table), key);
    tag.current_recno = find_entry(mdx, tag, key, table.current_record);
    // Found or not, the current key is the record's: a rewrite takes it for
    // the record's old key. (A record a unique tag left out has no entry; the
    // search then stopped on another record's.)
    std::memcpy(tag.current_key, key, sizeof key);
  }
}

}  // namespace

bool has_controlling_index(const vellumData& table) {
  const auto& list = table.index_list;
  if (list.empty()) return false;
  auto* first = as_mdx(*list.front());
  return !(first && !first->controlling_tag) || list.size() > 1;
}

void refresh_current_keys(vellumData& table) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        if (tag->keys_built_here()) build_tag_key(*tag, record_bytes(table), tag->current_key);
      }
    }
  }
}

int check_unique_for_append(vellumData& table) {
  Key key;
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        build_tag_key(*tag, record_bytes(table), key);
        if (unique_tag_holds(*mdx, *tag, key)) return kDuplicateKey;
      }
    }
  }
  return 0;
}

int insert_appended_entries(vellumData& table) {
  Key key;
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        build_tag_key(*tag, record_bytes(table), key);
        mdx->working_tag = tag.get();
        if (int rc = tag_insert(*mdx, key, table.current_record); rc != 0) {
          return tag_failed(table, *mdx, *tag, rc);
        }
        tag->current_recno = table.current_record;
        // The new record is the current one: a rewrite that follows starts from its key.
        std::memcpy(tag->current_key, key, sizeof key);
      }
    }
  }
  return 0;
}

int prepare_rewrite_entries(vellumData& table) {
  Key new_key, old_key;
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        std::memcpy(old_key, tag->current_key, sizeof old_key);
        build_tag_key(*tag, record_bytes(table), new_key);
        if (!same_key(*tag, old_key, new_key) && unique_tag_holds(*mdx, *tag, new_key)) {
          return kDuplicateKey;
        }
        // Stand on the record's own entry, found by its old key and its
        // number, so phase 4 removes that entry and no other.
        tag->current_recno = find_entry(*mdx, *tag, old_key, table.current_record);
        std::memcpy(tag->current_key, old_key, sizeof old_key);
      }
    }
  }
  return 0;
}

int update_rewritten_entries(vellumData& table) {
  Key key;
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        mdx->working_tag = tag.get();
        build_tag_key(*tag, record_bytes(table), key);
        bool has_entry = tag->current_recno == table.current_record;
        if (has_entry && same_key(*tag, key, tag->current_key)) continue;
        int rc = 0;
        if (has_entry) {
          rc = tag_delete_current(*mdx);
        } else if (unique_tag_holds(*mdx, *tag, key)) {
          continue;  // left out of a unique tag, and its key is still another record's
        }
        if (rc == 0) rc = tag_insert(*mdx, key, table.current_record);
        if (rc != 0) return tag_failed(table, *mdx, *tag, rc);
        tag->current_recno = table.current_record;
        std::memcpy(tag->current_key, key, sizeof key);
      }
    }
  }
  return 0;
}

void reposition_indexes(vellumData& table, bool all) {
  auto& list = table.index_list;
  size_t e = 0;
  bool skip_next = false;
  if (!all && !list.empty()) {
    // Navigation by read leaves the controlling index as the read left it.
    MultiIndexFile* first = as_mdx(*list.front());
    if (first && !first->controlling_tag) skip_next = true;
    else e = 1;
  }
  while (e < list.size()) {
    if (MultiIndexFile* mdx = as_mdx(*list[e])) {
      reposition_tags(*mdx, table, all || mdx->tags.empty() ? nullptr : mdx->tags.front().get());
    }
    ++e;
    if (skip_next) {
      ++e;
      skip_next = false;
    }
  }
}

std::string index_not_kept(vellumData& table) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        if (tag->keys_built_here()) continue;
        char name[kTagNameSize + 1];
        tag->descriptor.name(name);
        return std::string(name) + " of " + mdx->file_name;
      }
    }
  }
  return {};
}

void reposition_index(vellumData& table, IndexHandle& index, const IndexTag* keep) {
  if (MultiIndexFile* mdx = as_mdx(index)) reposition_tags(*mdx, table, keep);
}

int open_production_index(vellumData& table, const char* mdx_path) {
  return mdx_open(table, mdx_path);
}

void close_indexes(vellumData& table) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) mdx_close(*mdx);
  }
  table.index_list.clear();
}

IndexListState save_index_states(const vellumData& table) {
  IndexListState state;
  state.count = table.index_list.size();
  for (const auto& index : table.index_list) {
    if (const MultiIndexFile* mdx = as_mdx(*index)) state.mdx.emplace_back(mdx, save_mdx_state(*mdx));
  }
  return state;
}

void restore_index_states(vellumData& table, const IndexListState& state, bool files_changed) {
  auto& list = table.index_list;
  while (list.size() > state.count) {
    if (MultiIndexFile* mdx = as_mdx(*list.back())) mdx_close(*mdx);
    list.pop_back();
  }
  for (auto& index : list) {
    MultiIndexFile* mdx = as_mdx(*index);
    if (!mdx) continue;
    for (const auto& [saved, mdx_state] : state.mdx) {
      if (saved == mdx) restore_mdx_state(*mdx, mdx_state, files_changed);
    }
  }
}

void mark_index_damaged(IndexHandle& index) {
  if (MultiIndexFile* mdx = as_mdx(index)) mdx->damaged = true;
}

std::string index_names(const IndexHandle& index) {
  std::string names = index.file_name;
  if (const MultiIndexFile* mdx = as_mdx(index)) {
    for (size_t i = 0; i < mdx->tags.size(); ++i) {
      char name[kTagNameSize + 1];
      mdx->tags[i]->descriptor.name(name);
      names += (i == 0 ? " (tags " : ", ") + std::string(name);
    }
    if (!mdx->tags.empty()) names += ")";
  }
  return names;
}

}  // namespace quillbox
