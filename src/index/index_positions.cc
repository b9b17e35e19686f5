#include "index/index_positions.h"

namespace quillbox {

IndexPositionGuard::IndexPositionGuard(vellumData& table) {
  for (auto& index : table.index_list) {
    if (MultiIndexFile* mdx = as_mdx(*index)) {
      File file{mdx, mdx->working_tag, {}};
      for (auto& tag : mdx->tags) file.tags.push_back(save_position(*tag));
      files_.push_back(std::move(file));
    }
  }
}

IndexPositionGuard::~IndexPositionGuard() {
  if (!put_back_) return;
  for (File& file : files_) {
    for (size_t i = 0; i < file.tags.size() && i < file.mdx->tags.size(); ++i) {
      restore_position(*file.mdx, *file.mdx->tags[i], file.tags[i]);
    }
    file.mdx->working_tag = file.working_tag;
  }
}

}  // namespace quillbox
