#include "index/index_walks.h"

#include <quillbox/engine.h>

#include "index/index_list.h"

namespace quillbox {

void resync_indexes(vellumData& table, size_t moved) {
  for (size_t e = 0; e < table.index_list.size(); ++e) table.index_list[e]->resync(table, e == moved);
}

void rewind_indexes(vellumData& table) {
  for (auto& index : table.index_list) index->rewind();
}

void indexes_to_end(vellumData& table) {
  for (auto& index : table.index_list) index->to_end();
}

std::vector<std::string> index_files(const vellumData& table) {
  std::vector<std::string> names;
  for (const auto& index : table.index_list) names.push_back(index->file_name);
  return names;
}

int rebuild_indexes(vellumData& table, RecordSource& records) {
  int result = 0;
  for (auto& index : table.index_list) {
    int rc = index->rebuild(table, records);
    if (result == 0) result = rc;
  }
  return result;
}

}  // namespace quillbox
