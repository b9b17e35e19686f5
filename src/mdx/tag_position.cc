#include "mdx/tag_position.h"

#include <cstring>

namespace quillbox {

TagPosition save_position(const IndexTag& tag) {
  TagPosition position;
  // A path is never deeper than a search may go (see kMaxTreeDepth).
  for (const PathNode* node = tag.root.get(); node && position.level_count < position.levels.size();
       node = node->child.get()) {
    if (node == tag.leaf) position.leaf_level = position.level_count;
    position.levels[position.level_count++] = {node->block, node->entry};
  }
  std::memcpy(position.current_key, tag.current_key, sizeof position.current_key);
  position.current_recno = tag.current_recno;
  return position;
}

bool restore_position(MultiIndexFile& mdx, IndexTag& tag, const TagPosition& position) {
  std::memcpy(tag.current_key, position.current_key, sizeof tag.current_key);
  tag.current_recno = position.current_recno;
  PathNode* parent = nullptr;
  bool read = true;
  for (size_t i = 0; i < position.level_count; ++i) {
    PathNode* node = parent ? parent->child.get() : tag.root.get();
    if (!node) {
      if (!parent) break;  // a root can't go away: nothing to put back
      parent->child = new_path_node(mdx);
      parent->child->parent = parent;
      node = parent->child.get();
    }
    const TagPosition::Level& level = position.levels[i];
    if (node->block != level.block) read = read_node(mdx, tag, *node, level.block) && read;
    node->entry = level.entry;
    if (i == position.leaf_level) tag.leaf = node;
    parent = node;
  }
  if (parent) parent->child.reset();
  return read;
}

}  // namespace quillbox
