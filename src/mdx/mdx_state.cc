#include "mdx/mdx_state.h"

#include <algorithm>
#include <cstring>

namespace quillbox {

MdxState save_mdx_state(const MultiIndexFile& mdx) {
  MdxState state;
  state.header = mdx.mdx_header;
  state.damaged = mdx.damaged;
  for (const auto& tag : mdx.tags) {
    MdxState::Tag saved;
    saved.header = tag->header;
    saved.current_recno = tag->current_recno;
    std::memcpy(saved.current_key, tag->current_key, sizeof saved.current_key);
    state.tags.push_back(saved);
  }
  return state;
}

void restore_mdx_state(MultiIndexFile& mdx, const MdxState& state, bool pages_changed) {
  // A page that failed to read during the change left a blank page in the path.
  bool reload = pages_changed || (mdx.damaged && !state.damaged);
  mdx.mdx_header = state.header;
  mdx.damaged = state.damaged;
  while (mdx.tags.size() > state.tags.size()) {
    if (mdx.controlling_tag == mdx.tags.back().get()) mdx.controlling_tag = nullptr;
    mdx.tags.pop_back();
  }
  mdx.working_tag = nullptr;
  for (size_t i = 0; i < mdx.tags.size(); ++i) {
    IndexTag& tag = *mdx.tags[i];
    const MdxState::Tag& saved = state.tags[i];
    tag.header = saved.header;
    tag.current_recno = saved.current_recno;
    std::memcpy(tag.current_key, saved.current_key, sizeof tag.current_key);
    if (!reload || mdx.damaged) continue;
    tag.root.reset();
    tag.leaf = nullptr;
    if (load_leftmost_path(mdx, tag) != 0) mdx.damaged = true;
  }
}

}  // namespace quillbox
