#include "mdx/tag_position.h"

#include <cstring>

namespace quillbox {

TagPosition save_position(const IndexTag& tag) {
  TagPosition position;
  for (const PathNode* node = tag.root.get(); node; node = node->child.get()) {
    if (node == tag.leaf) position.leaf_level = position.levels.size();
    position.levels.push_back({node->block, node->entry});
  }
  std::memcpy(position.current_key, tag.current_key, sizeof position.current_key);
  position.current_recno = tag.current_recno;
  return position;
}

void restore_position(MultiIndexFile& mdx, IndexTag& tag, const TagPosition& position) {
  std::memcpy(tag.current_key, position.current_key, sizeof tag.current_key);
  tag.current_recno = position.current_recno;
  PathNode* parent = nullptr;
  for (size_t i = 0; i < position.levels.size(); ++i) {
    PathNode* node = parent ? parent->child.get() : tag.root.get();
    if (!node) {
      if (!parent) break;  // a root can't go away: nothing to put back
      parent->child = new_path_node(mdx);
      parent->child->parent = parent;
      node = parent->child.get();
    }
    const TagPosition::Level& level = position.levels[i];
    if (node->block != level.block) read_node(mdx, tag, *node, level.block);
    node->entry = level.entry;
    if (i == position.leaf_level) tag.leaf = node;
    parent = node;
  }
  if (parent) parent->child.reset();
}

FilePosition::FilePosition(MultiIndexFile& mdx) : mdx_(mdx), working_tag_(mdx.working_tag) {
  for (auto& tag : mdx.tags) tags_.push_back(save_position(*tag));
}

void FilePosition::put_back() {
  for (size_t i = 0; i < tags_.size() && i < mdx_.tags.size(); ++i) {
    restore_position(mdx_, *mdx_.tags[i], tags_[i]);
  }
  mdx_.working_tag = working_tag_;
}

}  // namespace quillbox
