#include "mdx/mdx_state.h"

#include <cstdint>

namespace quillbox {

MdxState save_mdx_state(const MultiIndexFile& mdx) {
  MdxState state;
  state.header = mdx.mdx_header;
  state.damaged = mdx.damaged;
  for (size_t i = 0; i < mdx.tags.size(); ++i) {
    const IndexTag& tag = *mdx.tags[i];
    state.tags.push_back({tag.header, save_position(tag)});
    if (mdx.working_tag == &tag) state.working_tag = i;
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
  mdx.working_tag = state.working_tag < mdx.tags.size() ? mdx.tags[state.working_tag].get() : nullptr;
  for (size_t i = 0; i < mdx.tags.size(); ++i) {
    IndexTag& tag = *mdx.tags[i];
    const MdxState::Tag& saved = state.tags[i];
    tag.header = saved.header;
    if (reload && !mdx.damaged) {
      tag.root.reset();
      tag.leaf = nullptr;
      if (load_leftmost_path(mdx, tag) != 0) mdx.damaged = true;
    }
    if (!restore_position(mdx, tag, saved.position)) mdx.damaged = true;
  }
}

}  // namespace quillbox
