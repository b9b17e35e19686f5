#include "index/index_walks.h"

#include <quillbox/engine.h>

#include "index/index_list.h"
#include "mdx/mdx_file.h"
#include "mdx/tag_rebuild.h"
#include "mdx/tag_search.h"

// Each walk takes the list in order and dispatches on the index's kind. Key
// files (.ndx) are not handled yet: their entries are passed over.

namespace quillbox {

void resync_indexes(vellumData& table, size_t moved) {
  for (size_t e = 0; e < table.index_list.size(); ++e) {
    IndexHandle& index = *table.index_list[e];
    // The index the table moved through stands on the record already by its
    // controlling tag; every other tag is searched.
    const IndexTag* keep = nullptr;
    if (MultiIndexFile* mdx = as_mdx(index); mdx && e == moved) keep = mdx->controlling_tag;
    reposition_index(table, index, keep);
  }
}

void rewind_indexes(vellumData& table) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        tag_rewind(*mdx, *tag);
        tag->current_recno = 0;
      }
    }
  }
}

void indexes_to_end(vellumData& table) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      for (auto& tag : mdx->tags) {
        tag_to_end(*mdx, *tag);
        tag->current_recno = 0;
      }
    }
  }
}

std::vector<std::string> index_files(const vellumData& table) {
  std::vector<std::string> names;
  for (const auto& index : table.index_list) names.push_back(index->file_name);
  return names;
}

int rebuild_indexes(vellumData& table, RecordSource& records) {
  int result = 0;
  for (auto& index : table.index_list) {
    int rc = 0;
    if (MultiIndexFile* mdx = as_mdx(*index)) rc = tag_rebuild_all(table, *mdx, records);
    if (result == 0) result = rc;
  }
  return result;
}

}  // namespace quillbox
