// The engine's public operations on multiple-index files (quillbox/engine.h)
// that are not tag operations of their own: listing tags and
// reading one in key order.
#include <quillbox/engine.h>

#include "core/change_lock.h"
#include "mdx/mdx_create.h"
#include "mdx/mdx_file.h"
#include "mdx/tag_create.h"
#include "mdx/tag_delete.h"
#include "mdx/tag_key.h"
#include "mdx/tag_search.h"
#include "platform/messages.h"

namespace quillbox {

// Tags come in index list order and, within a file, in the order of its tag table. as_mdx gives
// null for other kinds of index, which are passed over.
std::vector<TagInfo> list_tags(const vellumData& table) {
  std::vector<TagInfo> tags;
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        char name[kTagNameSize + 1];
        tag->descriptor.name(name);
        tags.push_back({name, tag_expression(*tag), tag->header.key_type(), tag->header.unique()});
      }
    }
  }
  return tags;
}

// Builds the key from the table's record buffer as it stands now. The first file holding a tag of
// that name decides the result; if its keys are not built here, the answer is false and `key`
// stays as it was.
bool record_tag_key(const vellumData& table, const char* tag_name, std::string& key) {
  for (auto& index : table.index_list) {
    MultiIndexFile* mdx = as_mdx(*index);
    IndexTag* tag = mdx != nullptr ? find_tag(*mdx, tag_name) : nullptr;
    if (tag == nullptr) continue;
    if (!tag->keys_built_here()) return false;
    uint8_t built[kMaxKeyLength + 2] = {};
    build_tag_key(*tag, table.record_buffer.data(), built);
    key = key_text(*tag, built);
    return true;
  }
  return false;
}

int tag_delete(vellumData& table, const char* tag_name) {
  for (auto& index : table.index_list) {
    MultiIndexFile* mdx = as_mdx(*index);
    if (!mdx || !find_tag(*mdx, tag_name)) continue;
    // This is tested only once the tag is found, so an unknown name gives kNoSuchTag even for a
    // read-only table.
    if (table.read_only) {
      print_message("The table is open for reading only; its indexes are not changed\n");
      return kAccessDenied;
    }
    ChangeTurn turn(table, mdx);
    if (turn.status() != 0) return turn.status();
    // Another writer may have taken the tag out meanwhile.
    if (!find_tag(*mdx, tag_name)) break;
    // Set before the deletion starts, so the table counts as changed even when the deletion fails
    // part way.
    table.changed = true;
    return tag_delete(*mdx, tag_name);
  }
  print_message("Can not find tagname");
  return kNoSuchTag;
}

bool tag_entries(vellumData& table, const char* tag_name, std::vector<TagEntry>& entries) {
  entries.clear();
  for (auto& index : table.index_list) {
    MultiIndexFile* mdx = as_mdx(*index);
    if (!mdx || !find_tag(*mdx, tag_name)) continue;
    // The walk reads pages no writer is changing, as the file holds them now.
    ReadTurn turn(table, *mdx);
    // The tag is looked up again inside the turn, and only this pointer is used, because the tag
    // seen before the turn may be gone by now.
    IndexTag* tag = turn.status() == 0 ? find_tag(*mdx, tag_name) : nullptr;
    if (!tag) return false;
    // Searching for the lowest key from the root puts the position on the tag's first entry.
    int32_t record = tag_search(*mdx, *tag, lowest_key(*tag), tag->root.get(), 0);
    // The step limit ends the walk even if damaged pages lead round in a circle; otherwise a
    // record number of 0 or less ends it.
    for (uint64_t steps = step_limit(*mdx, *tag); record > 0 && steps > 0; --steps) {
      entries.push_back({record, key_text(*tag, tag->current_key)});
      record = tag_next(*mdx, tag->leaf);
    }
    return true;
  }
  return false;
}

}  // namespace quillbox
