#include "index/index_list.h"

#include <cstring>
#include <vector>

#include "mdx/mdx_file.h"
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

void reposition_tags(MultiIndexFile& mdx, const vellumData& table, bool skip_first_tag) {
  Key key = {};
  for (size_t i = skip_first_tag ? 1 : 0; i < mdx.tags.size(); ++i) {
    IndexTag& tag = *mdx.tags[i];
    if (!tag.keys_built_here()) continue;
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

void refresh_current_keys(vellumData& table) { take_current_keys(table, record_bytes(table)); }

void take_current_keys(vellumData& table, const uint8_t* record) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        if (tag->keys_built_here()) build_tag_key(*tag, record, tag->current_key);
      }
    }
  }
}

int reload_indexes(vellumData& table) {
  int first_failure = 0;
  for (auto& index : table.index_list) {
    MultiIndexFile* mdx = as_mdx(*index);
    if (!mdx) continue;
    struct Position {
      Key key;
      int32_t record;
    };
    std::vector<Position> positions(mdx->tags.size());
    for (size_t i = 0; i < mdx->tags.size(); ++i) {
      std::memcpy(positions[i].key, mdx->tags[i]->current_key, sizeof(Key));
      positions[i].record = mdx->tags[i]->current_recno;
    }
    if (int rc = mdx_reload(*mdx, table); rc != 0) {
      if (first_failure == 0) first_failure = rc;
      continue;
    }
    // Each tag stands again on the entry it stood on, as the file holds it now.
    for (size_t i = 0; i < mdx->tags.size() && i < positions.size(); ++i) {
      IndexTag& tag = *mdx->tags[i];
      const Position& was = positions[i];
      // A tag without an entry for the record (-1) stands where that entry would be.
      tag.current_recno = was.record;
      if (was.record != 0) {
        int32_t found = find_entry(*mdx, tag, was.key, was.record > 0 ? was.record : table.current_record);
        if (was.record > 0) tag.current_recno = found;
      }
      std::memcpy(tag.current_key, was.key, sizeof(Key));
    }
  }
  return first_failure;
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

void insert_appended_entries(vellumData& table) {
  Key key;
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        build_tag_key(*tag, record_bytes(table), key);
        mdx->working_tag = tag.get();
        tag_insert(*mdx, key, table.current_record);
        tag->current_recno = table.current_record;
        // The new record is the current one: a rewrite that follows starts from its key.
        std::memcpy(tag->current_key, key, sizeof key);
      }
    }
  }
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

void update_rewritten_entries(vellumData& table) {
  Key key;
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        mdx->working_tag = tag.get();
        build_tag_key(*tag, record_bytes(table), key);
        bool has_entry = tag->current_recno == table.current_record;
        if (has_entry && same_key(*tag, key, tag->current_key)) continue;
        if (has_entry) {
          tag_delete_current(*mdx);
        } else if (unique_tag_holds(*mdx, *tag, key)) {
          continue;  // left out of a unique tag, and its key is still another record's
        }
        tag_insert(*mdx, key, table.current_record);
        tag->current_recno = table.current_record;
        std::memcpy(tag->current_key, key, sizeof key);
      }
    }
  }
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
    if (MultiIndexFile* mdx = as_mdx(*list[e])) reposition_tags(*mdx, table, !all);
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

int open_production_index(vellumData& table, const char* mdx_path) {
  return mdx_open(table, mdx_path);
}

void close_indexes(vellumData& table) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) mdx_close(*mdx);
  }
  table.index_list.clear();
}

}  // namespace quillbox
